<%/sysmsgs/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::sysmsgs/rs_001%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="box" select="/qx5/sysmsgs/msgbox"/>
<h1><%rs::sysmsgs/rs_001%></h1>
<xsl:choose>
<xsl:when test="$box/msg">
<p class="pager">
<xsl:if test="$box/@page &gt; 1"><a href="/sysmsgs/msgbox?action=all&amp;page={$box/@page - 1}">&#171; <%rs::sysmsgs/newer%></a></xsl:if>
<span><%rs::sysmsgs/page%>&#160;<xsl:value-of select="$box/@page"/> / <xsl:value-of select="$box/@pagecount"/></span>
<xsl:if test="$box/@page &lt; $box/@pagecount"><a href="/sysmsgs/msgbox?action=all&amp;page={$box/@page + 1}"><%rs::sysmsgs/older%> &#187;</a></xsl:if>
</p>
<div class="table-wrap"><table>
<tr><th class="num">#</th><th><%rs::sysmsgs/date%></th><th><%rs::sysmsgs/partner%></th><th><%rs::sysmsgs/status%></th><th class="hide-narrow"><%rs::sysmsgs/file%></th><th class="hide-narrow"><%rs::sysmsgs/job%></th></tr>
<xsl:for-each select="$box/msg">
<tr><td class="num"><xsl:value-of select="@num"/></td><td class="num"><xsl:call-template name="date"><xsl:with-param name="value" select="dt"/></xsl:call-template></td><td><xsl:value-of select="partner"/></td>
<td><xsl:value-of select="statustext"/><xsl:if test="string(error)"><br/><span class="muted"><xsl:value-of select="error"/></span></xsl:if></td>
<td class="hide-narrow"><xsl:value-of select="virtualfilename"/></td><td class="hide-narrow"><xsl:value-of select="jobrefnbr"/></td></tr>
</xsl:for-each>
</table></div>
<form method="post" action="/sysmsgs/msgbox"><input type="hidden" name="token" value="{/qx5/session/@token}"/><button class="danger" type="submit" name="action" value="clear"><%rs::sysmsgs/clear%></button></form>
</xsl:when>
<xsl:otherwise><p class="muted"><%rs::sysmsgs/empty%></p></xsl:otherwise>
</xsl:choose>
</xsl:template>
