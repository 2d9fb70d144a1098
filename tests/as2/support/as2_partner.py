# A partner's AS2 server: it keeps one request and answers with an unsigned MDN of the given kind.
# "early" delivers a positive MDN asynchronously before it answers; "late" only keeps it in "mdn.body".
import http.client, http.server, ssl, sys, urllib.parse
address, port_file, cert, key, mode = sys.argv[1:]
MDN_TYPE = 'multipart/report; report-type=disposition-notification; boundary="bb"'
class Partner(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        open('request.body', 'wb').write(body)
        open('request.head', 'w').write(str(self.headers))
        message_id = '<other@partner>' if mode == 'wrongid' else self.headers['Message-ID']
        disposition = 'processed' if mode != 'negative' else 'processed/error: decryption-failed'
        report = ('--bb\r\nContent-Type: text/plain\r\n\r\n'
                  'Thank you for exchanging AS2 messages with mendelson opensource AS2.\r\nNot for us\r\n'
                  '--bb\r\nContent-Type: message/disposition-notification\r\n\r\n'
                  'Original-Message-ID: ' + message_id + '\r\n'
                  'Disposition: automatic-action/MDN-sent-automatically; ' + disposition + '\r\n\r\n--bb--\r\n').encode()
        if mode in ('early', 'late'):
            open('mdn.body', 'wb').write(report)
            if mode == 'early':
                url = urllib.parse.urlsplit(self.headers['Receipt-Delivery-Option'])
                peer = http.client.HTTPSConnection(url.hostname, url.port, context=ssl._create_unverified_context())
                peer.request('POST', url.path, report, {
                    'AS2-From': self.headers['AS2-To'], 'AS2-To': self.headers['AS2-From'],
                    'Message-ID': '<mdn@partner>', 'Content-Type': MDN_TYPE})
                open('mdn.status', 'w').write(str(peer.getresponse().status))
            self.send_response(200)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Type', MDN_TYPE)
        self.send_header('Subject', 'Your message')
        self.send_header('Content-Length', str(len(report)))
        self.end_headers()
        self.wfile.write(report)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer((address, 0), Partner)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file + '.part', 'w').write(str(server.server_address[1]))
import os
os.rename(port_file + '.part', port_file)
server.timeout = 60
server.handle_request()
