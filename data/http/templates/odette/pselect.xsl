<%/odette/language%><%/partnerdb/partnerlistxml%>
<xsl:template match="/" mode="title" priority="1"><%rs::odette/menu%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::odette/menu%></h1>
<p class="muted"><%rs::odette/step1%></p>
<div class="cards">
<xsl:for-each select="/qx5/partnerdb/partner">
<xsl:sort select="beschreib"/>
<form class="card" method="post" action="/odette/pselect"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<input type="hidden" name="action" value="next"/>
<button type="submit" name="pid" value="{@pid}"><strong><xsl:value-of select="beschreib"/></strong>
<span class="muted"><xsl:value-of select="type"/><xsl:if test="exttype"> / <xsl:value-of select="exttype"/></xsl:if></span></button>
</form>
</xsl:for-each>
</div>
<xsl:if test="not(/qx5/partnerdb/partner)"><p class="muted"><%rs::odette/nopartners%></p></xsl:if>
</xsl:template>
