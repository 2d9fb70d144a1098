<%/engdat/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engdat/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::engdat/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="alert alert-success" role="status"><%rs::engdat/created%></p>
<p><a class="button" href="/odette/pselect"><%rs::engdat/again%></a></p>
</xsl:template>
