<%/edi/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::edi/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="data" select="/qx5/edi/edidata"/>
<xsl:variable name="outbox" select="$data/msglist/@type='Outbox'"/>
<h1><xsl:choose><xsl:when test="$outbox"><%rs::edi/outbox%></xsl:when><xsl:otherwise><%rs::edi/inbox%></xsl:otherwise></xsl:choose></h1>
<p><a class="button secondary" href="/edi/in"><%rs::edi/inbox%></a><a class="button secondary" href="/edi/out"><%rs::edi/outbox%></a></p>
<!-- The sort key is a column and a direction: "messagedate_dsc", "partner_asc". An unknown one sorts as the default. -->
<xsl:variable name="sortfield" select="substring-before($data/sortedby, '_')"/>
<xsl:variable name="field">
<xsl:choose>
<xsl:when test="$sortfield != '' and contains('|filename|partner|messagetype|messageno|messagedate|date|', concat('|', $sortfield, '|'))"><xsl:value-of select="$sortfield"/></xsl:when>
<xsl:otherwise>messagedate</xsl:otherwise>
</xsl:choose>
</xsl:variable>
<xsl:variable name="order">
<xsl:choose>
<xsl:when test="$field = $sortfield and substring-after($data/sortedby, '_') = 'asc'">ascending</xsl:when>
<xsl:otherwise>descending</xsl:otherwise>
</xsl:choose>
</xsl:variable>
<xsl:variable name="sorted">
<xsl:choose>
<xsl:when test="$order = 'ascending'"><xsl:value-of select="concat($field, '_asc')"/></xsl:when>
<xsl:otherwise><xsl:value-of select="concat($field, '_dsc')"/></xsl:otherwise>
</xsl:choose>
</xsl:variable>
<form class="panel" method="post" id="edifilter">
<xsl:attribute name="action"><xsl:choose><xsl:when test="$outbox">/edi/out</xsl:when><xsl:otherwise>/edi/in</xsl:otherwise></xsl:choose></xsl:attribute>
<label for="partner"><%rs::edi/partner%></label>
<select id="partner" name="partner"><option value="all"><%rs::edi/all%></option>
<xsl:for-each select="$data/partnerlst/partner"><option value="{@id}"><xsl:if test="@selected='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="."/></option></xsl:for-each>
</select>
<label for="msgtype"><%rs::edi/type%></label>
<select id="msgtype" name="msgtype"><option value="all"><%rs::edi/all%></option>
<xsl:for-each select="$data/msgtypelst/type"><option value="{.}"><xsl:if test="@selected='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="@name"/></option></xsl:for-each>
</select>
<label for="fulltext"><%rs::edi/search%></label>
<input type="search" id="fulltext" name="fulltext" maxlength="100" value="{$data/fulltext}"/>
<button type="submit" name="sortby" value="{$sorted}"><%rs::edi/filter%></button>
</form>
<xsl:choose>
<xsl:when test="$data/msglist/file">
<div class="table-wrap"><table>
<tr><th><xsl:call-template name="edisort"><xsl:with-param name="key">filename</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/file%></xsl:with-param></xsl:call-template></th><th><xsl:call-template name="edisort"><xsl:with-param name="key">partner</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/partner%></xsl:with-param></xsl:call-template></th><th><xsl:call-template name="edisort"><xsl:with-param name="key">messagetype</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/type%></xsl:with-param></xsl:call-template></th><th><xsl:call-template name="edisort"><xsl:with-param name="key">messageno</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/number%></xsl:with-param></xsl:call-template></th><th class="num"><xsl:call-template name="edisort"><xsl:with-param name="key">messagedate</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/msgdate%></xsl:with-param></xsl:call-template></th><th class="num hide-narrow"><xsl:call-template name="edisort"><xsl:with-param name="key">date</xsl:with-param><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::edi/received%></xsl:with-param></xsl:call-template></th>
</tr>
<!-- Each sort key and cell names its first element only ("../date[1]"), so that finding it stops there: a file of many
     messages would else have all its messages walked for every one of them. Each order is written out, one branch a
     sort, so that a sort's order and type are settled once when the sheet is compiled, not worked out again from a
     variable ("{$order}") for every list. -->
<xsl:variable name="messages" select="$data/msglist/file/message"/>
<xsl:choose>
<xsl:when test="$field = 'filename' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../filename[1]" order="ascending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'filename' and $order = 'descending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../filename[1]" order="descending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'partner' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../partner[1]" order="ascending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'partner' and $order = 'descending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../partner[1]" order="descending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'date' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../date[1]" order="ascending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'date' and $order = 'descending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'messagetype' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messagetype[1]/@name" order="ascending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'messagetype' and $order = 'descending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messagetype[1]/@name" order="descending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'messageno' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messageno[1]" order="ascending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'messageno' and $order = 'descending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messageno[1]" order="descending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:when test="$field = 'messagedate' and $order = 'ascending'"><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messagedate[1]" order="ascending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:when>
<xsl:otherwise><xsl:apply-templates select="$messages" mode="edirow"><xsl:sort select="messagedate[1]" order="descending"/><xsl:sort select="../date[1]" order="descending"/></xsl:apply-templates></xsl:otherwise>
</xsl:choose>
</table></div>
</xsl:when>
<xsl:otherwise><p class="muted"><%rs::edi/none%></p></xsl:otherwise>
</xsl:choose>
</xsl:template>

<!-- A row of the list: one message, with what it shares with the others of its file. Its dates come in the reader's
     form ("shown"), made once for each date of the list rather than twice a row. -->
<xsl:template match="message" mode="edirow">
<tr><td><xsl:value-of select="../filename[1]"/></td><td><xsl:value-of select="../partner[1]"/></td><td><xsl:value-of select="messagetype[1]/@name"/></td>
<td><xsl:value-of select="messageno[1]"/></td>
<td class="num"><xsl:value-of select="messagedate[1]/@shown"/></td>
<td class="num hide-narrow"><xsl:value-of select="../date[1]/@shown"/></td></tr>
</xsl:template>

<!-- A column heading: a button of the filter form that asks for the list sorted by its column. -->
<xsl:template name="edisort">
<xsl:param name="key"/>
<xsl:param name="sorted"/>
<xsl:param name="caption"/>
<button type="submit" form="edifilter" class="sort" name="sortby">
<xsl:attribute name="value"><xsl:call-template name="sortnext"><xsl:with-param name="key" select="$key"/><xsl:with-param name="current" select="$sorted"/><xsl:with-param name="asc" select="'_asc'"/><xsl:with-param name="dsc" select="'_dsc'"/></xsl:call-template></xsl:attribute>
<xsl:value-of select="$caption"/>
<xsl:call-template name="sortmark"><xsl:with-param name="key" select="$key"/><xsl:with-param name="current" select="$sorted"/><xsl:with-param name="asc" select="'_asc'"/><xsl:with-param name="dsc" select="'_dsc'"/></xsl:call-template>
</button>
</xsl:template>