<%/user/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::user/welcome%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::user/welcome%>, <xsl:value-of select="/qx5/session/user/userid"/></h1>
<div class="cards">
<a class="card" href="/partnerdb/dir"><strong><%rs::user/files%></strong><span class="muted"><%rs::user/fileshint%></span></a>
<a class="card" href="/odette/pselect"><strong><%rs::user/send%></strong><span class="muted"><%rs::user/sendhint%></span></a>
<a class="card" href="/edi/in"><strong><%rs::user/ediin%></strong><span class="muted"><%rs::user/ediinhint%></span></a>
<a class="card" href="/edi/out"><strong><%rs::user/ediout%></strong><span class="muted"><%rs::user/ediouthint%></span></a>
<a class="card" href="/sysmsgs/msgbox?action=all"><strong><%rs::user/messages%></strong><span class="muted"><%rs::user/messageshint%></span></a>
</div>
</xsl:template>
