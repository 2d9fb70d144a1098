<%/edi/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::edi/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="data" select="/qx5/edi/edidata"/>
<xsl:variable name="outbox" select="$data/msglist/@type='Outbox'"/>
<h1><xsl:choose><xsl:when test="$outbox"><%rs::edi/outbox%></xsl:when><xsl:otherwise><%rs::edi/inbox%></xsl:otherwise></xsl:choose></h1>
<p><a class="button secondary" href="/edi/in"><%rs::edi/inbox%></a><a class="button secondary" href="/edi/out"><%rs::edi/outbox%></a></p>
<form class="panel" method="post">
<xsl:attribute name="action"><xsl:choose><xsl:when test="$outbox">/edi/out</xsl:when><xsl:otherwise>/edi/in</xsl:otherwise></xsl:choose></xsl:attribute>
<label for="partner"><%rs::edi/partner%></label>
<select id="partner" name="partner"><option value="all"><%rs::edi/all%></option>
<xsl:for-each select="$data/partnerlst/partner"><option value="{@id}"><xsl:if test="@selected='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="."/></option></xsl:for-each>
</select>
<label for="msgtype"><%rs::edi/type%></label>
<select id="msgtype" name="msgtype"><option value="all"><%rs::edi/all%></option>
<xsl:for-each select="$data/msgtypelst/type"><option value="{.}"><xsl:if test="@selected='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="."/></option></xsl:for-each>
</select>
<label for="fulltext"><%rs::edi/search%></label>
<input type="search" id="fulltext" name="fulltext" maxlength="100" value="{$data/fulltext}"/>
<button type="submit"><%rs::edi/filter%></button>
</form>
<xsl:choose>
<xsl:when test="$data/msglist/file">
<div class="table-wrap"><table>
<tr><th><%rs::edi/file%></th><th><%rs::edi/partner%></th><th><%rs::edi/type%></th><th><%rs::edi/number%></th><th><%rs::edi/msgdate%></th><th class="hide-narrow"><%rs::edi/received%></th></tr>
<xsl:for-each select="$data/msglist/file/message">
<tr><td><xsl:value-of select="../filename"/></td><td><xsl:value-of select="../partner"/></td><td><xsl:value-of select="messagetype"/></td>
<td><xsl:value-of select="messageno"/></td><td class="num"><xsl:value-of select="messagedate"/></td><td class="num hide-narrow"><xsl:value-of select="../date"/></td></tr>
</xsl:for-each>
</table></div>
</xsl:when>
<xsl:otherwise><p class="muted"><%rs::edi/none%></p></xsl:otherwise>
</xsl:choose>
</xsl:template>
