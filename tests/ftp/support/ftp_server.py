"""An FTP server for the tests: python3 ftp_server.py ADDRESS PORT ROOT MODE [CERT KEY]

MODE is plain, explicit (control and data in TLS), command-only (control in TLS), implicit (TLS from the first
byte) or stranger-data (explicit, but data connections show a certificate of their own). The user "edi" with the password "pw-4711" may do anything below ROOT. It prints "ready" once it listens.
"""
import subprocess
import sys
import tempfile

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

address, port, root, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
authorizer = DummyAuthorizer()
authorizer.add_user("edi", "pw-4711", root, perm="elradfmwMT")



class DataHandler(TLS_DTPHandler):
    # pyftpdlib takes a data connection that is readable before the transfer command for a closed one, but a TLS
    # client may start its handshake at once.
    def readable(self):
        return self._ssl_accepting or super().readable()

    def secure_connection(self, ssl_context):
        if mode == "stranger-data":
            ssl_context = stranger_context()
        super().secure_connection(ssl_context)


def stranger_context():
    from OpenSSL import SSL

    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    # The context keeps what it has read, so the files need not outlive it.
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "2", "-subj", "/CN=stranger", "-keyout", folder + "/key.pem", "-out",
                        folder + "/cert.pem"], check=True, capture_output=True)
        context.use_certificate_chain_file(folder + "/cert.pem")
        context.use_privatekey_file(folder + "/key.pem")
    return context


if mode == "plain":
    handler = FTPHandler
else:
    class Handler(TLS_FTPHandler):
        certfile = sys.argv[5]
        keyfile = sys.argv[6]
        tls_control_required = True
        tls_data_required = mode != "command-only"
        dtp_handler = DataHandler

        def handle(self):
            if mode == "implicit":
                # As if AUTH TLS and PROT P had come before anything else.
                self._pbsz = True
                self._prot = True
                self.secure_connection(self.ssl_context)
            super().handle()

        def handle_ssl_established(self):
            if mode == "implicit" and not getattr(self, "_welcomed", False):
                self._welcomed = True
                return
            super().handle_ssl_established()

    handler = Handler
handler.authorizer = authorizer
handler.passive_ports = range(40000, 60000)
server = FTPServer((address, port), handler)
print("ready", flush=True)
server.serve_forever()
