<%/odette/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::odette/menu%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::odette/menu%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<xsl:if test="/qx5/odette/@jobfiles">
<p class="alert alert-success"><%rs::odette/created%> (<xsl:value-of select="/qx5/odette/@jobfiles"/>)</p>
</xsl:if>
<a class="button" href="/odette/pselect"><%rs::odette/again%></a>
<a class="button secondary" href="/partnerdb/dir"><%rs::odette/tofiles%></a>
</xsl:template>
