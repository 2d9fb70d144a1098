<%/engdat/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engdat/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="m" select="/qx5/engdat/*[@engdatfilename][last()]"/>
<xsl:variable name="partner" select="/qx5/partnerdb/partner[@pid=$m/@pid]"/>
<h1><xsl:choose><xsl:when test="/qx5/engdat/directory/@type='sent'"><%rs::engdat/sentpackage%></xsl:when><xsl:otherwise><%rs::engdat/received%></xsl:otherwise></xsl:choose>: <xsl:value-of select="$m/@engdatfilename"/></h1>
<p><a class="button secondary" href="/partnerdb/dir?pid={$m/@pid}&amp;type={/qx5/engdat/directory/@type}"><%rs::engdat/topartner%>: <xsl:value-of select="$partner/beschreib"/></a></p>
<div class="cards">
<xsl:for-each select="$m//sde | $m//rde">
<section class="panel">
<h2><xsl:choose><xsl:when test="name()='sde'"><%rs::engdat/sender%></xsl:when><xsl:otherwise><%rs::engdat/receiver%></xsl:otherwise></xsl:choose></h2>
<xsl:for-each select=".//partyname[1]/.. | self::*[not(.//partyname)]">
<p><strong><xsl:value-of select="partyname"/></strong><xsl:if test="partynamecoded"> (<xsl:value-of select="partynamecoded"/>)</xsl:if></p>
<p><xsl:for-each select="department1 | addressline1 | addressline2 | addressline3 | addressline4 | mail | telephone1"><xsl:if test="normalize-space(.)"><xsl:value-of select="."/><br/></xsl:if></xsl:for-each></p>
</xsl:for-each>
</section>
</xsl:for-each>
</div>
<h2><%rs::engdat/files%></h2>
<div class="table-wrap"><table>
<tr><th><%rs::engdat/originalfilename%></th><th class="hide-narrow"><%rs::engdat/fileformat%></th><th class="hide-narrow"><%rs::engdat/compression%></th><th></th></tr>
<xsl:for-each select="$m//efc">
<tr>
<td><xsl:value-of select="originalfilename"/></td>
<td class="hide-narrow"><xsl:value-of select="fileformat"/></td>
<td class="hide-narrow"><xsl:value-of select="compression"/></td>
<td><xsl:if test="@engdatfilename"><a class="button small" href="/partnerdb/get?pid={$m/@pid}&amp;loc={@loc}&amp;file={@engdatfilename}&amp;compression={compression}"><%rs::engdat/download%></a></xsl:if></td>
</tr>
</xsl:for-each>
</table></div>
</xsl:template>
