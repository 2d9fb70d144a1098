<%/error/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::error/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<section class="panel">
<h1><%rs::error/title%>&#160;<xsl:value-of select="/qx5/error/code"/>: <xsl:variable name="caption" select="/qx5/language/module[@id='/error']/rs[@id=concat('c', /qx5/error/code)]"/>
<xsl:choose><xsl:when test="$caption"><xsl:value-of select="$caption"/></xsl:when><xsl:otherwise><xsl:value-of select="/qx5/error/msg"/></xsl:otherwise></xsl:choose></h1>
<p class="alert alert-error"><xsl:value-of select="/qx5/error/text"/></p>
<xsl:if test="string(/qx5/error/trace)"><pre class="trace"><xsl:value-of select="/qx5/error/trace"/></pre></xsl:if>
<a class="button secondary" href="/"><%rs::error/back%></a>
</section>
</xsl:template>
