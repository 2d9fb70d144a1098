<%/engpart/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engpart/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::engpart/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="alert alert-success" role="status"><%rs::engpart/created%></p>
<p><a class="button" href="/odette/pselect"><%rs::engpart/again%></a></p>
</xsl:template>
