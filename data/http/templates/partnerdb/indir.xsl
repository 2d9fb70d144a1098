<%/partnerdb/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::partnerdb/menu%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="dir" select="/qx5/partnerdb/directory"/>
<xsl:choose>
<xsl:when test="$dir">
<xsl:variable name="partner" select="/qx5/partnerdb/partner[@pid=$dir/@pid]"/>
<h1><xsl:value-of select="$partner/beschreib"/></h1>
<p>
<a class="button secondary" href="/partnerdb/dir"><%rs::partnerdb/allpartners%></a>
<a class="button secondary" href="/partnerdb/dir?pid={$dir/@pid}&amp;type=incoming"><%rs::partnerdb/incoming%></a>
<a class="button secondary" href="/partnerdb/dir?pid={$dir/@pid}&amp;type=sent"><%rs::partnerdb/sent%></a>
</p>
<h2><xsl:choose><xsl:when test="$dir/@type='sent'"><%rs::partnerdb/sent%></xsl:when><xsl:otherwise><%rs::partnerdb/incoming%></xsl:otherwise></xsl:choose></h2>
<xsl:choose>
<xsl:when test="$dir/file">
<div class="table-wrap"><table>
<!-- The sort key is a column and a direction: "dated" (the newest first, the default), "datea", "namea", "named". -->
<xsl:variable name="sorted">
<xsl:choose>
<xsl:when test="$dir/@sortby = 'datea' or $dir/@sortby = 'namea' or $dir/@sortby = 'named'"><xsl:value-of select="$dir/@sortby"/></xsl:when>
<xsl:otherwise>dated</xsl:otherwise>
</xsl:choose>
</xsl:variable>
<xsl:variable name="order">
<xsl:choose>
<xsl:when test="substring($sorted, 5) = 'a'">ascending</xsl:when>
<xsl:otherwise>descending</xsl:otherwise>
</xsl:choose>
</xsl:variable>
<xsl:variable name="base" select="concat('/partnerdb/dir?pid=', $dir/@pid, '&amp;type=', $dir/@type, '&amp;sortby=')"/>
<tr><th><xsl:call-template name="dirsort"><xsl:with-param name="key">name</xsl:with-param><xsl:with-param name="base" select="$base"/><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::partnerdb/file%></xsl:with-param></xsl:call-template></th>
<th class="hide-narrow"><%rs::partnerdb/folder%></th>
<th class="num"><xsl:call-template name="dirsort"><xsl:with-param name="key">date</xsl:with-param><xsl:with-param name="base" select="$base"/><xsl:with-param name="sorted" select="$sorted"/><xsl:with-param name="caption"><%rs::partnerdb/date%></xsl:with-param></xsl:call-template></th><xsl:if test="$dir/@allowdelete='true'"><th></th></xsl:if></tr>
<xsl:for-each select="$dir/file">
<!-- A key for each column and order, empty for all files but in the chosen one: an order taken from a variable
     ("{$order}") is kept in the compiled sheet that all pages share while it sorts, so that two listings sorted at
     once would take each other's order and free it twice. -->
<xsl:sort select="@time[$sorted = 'datea']" data-type="number" order="ascending"/>
<xsl:sort select="@time[$sorted = 'dated']" data-type="number" order="descending"/>
<xsl:sort select="translate(self::node()[$sorted = 'namea'], 'abcdefghijklmnopqrstuvwxyzäöüàáâèéêìíîòóôùúûçñ', 'ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜÀÁÂÈÉÊÌÍÎÒÓÔÙÚÛÇÑ')" order="ascending"/>
<xsl:sort select="translate(self::node()[$sorted = 'named'], 'abcdefghijklmnopqrstuvwxyzäöüàáâèéêìíîòóôùúûçñ', 'ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜÀÁÂÈÉÊÌÍÎÒÓÔÙÚÛÇÑ')" order="descending"/>
<xsl:sort select="self::node()[$sorted = 'namea']" order="ascending"/>
<xsl:sort select="self::node()[$sorted = 'named']" order="descending"/>
<tr>
<td><a href="/partnerdb/get?pid={$dir/@pid}&amp;loc={@loc}&amp;file={@link}"><xsl:value-of select="."/></a>
<xsl:if test="@isengdatheader='true'"><xsl:text> </xsl:text><a class="button small" href="/engdat/evalengdat?pid={$dir/@pid}&amp;loc={@loc}&amp;file={@link}"><%rs::partnerdb/engdatpackage%></a></xsl:if></td>
<td class="hide-narrow"><xsl:choose><xsl:when test="@loc='outs'"><%rs::partnerdb/outs%></xsl:when><xsl:when test="@loc='outb'"><%rs::partnerdb/outb%></xsl:when><xsl:otherwise><%rs::partnerdb/in%></xsl:otherwise></xsl:choose></td>
<td class="num"><xsl:call-template name="date"><xsl:with-param name="value" select="@dtstr"/></xsl:call-template></td>
<xsl:if test="$dir/@allowdelete='true'">
<td><form class="inline" method="post" action="/partnerdb/delete"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<input type="hidden" name="pid" value="{$dir/@pid}"/><input type="hidden" name="type" value="{$dir/@type}"/><input type="hidden" name="sortby" value="{$sorted}"/>
<input type="hidden" name="loc" value="{@loc}"/><input type="hidden" name="file" value="{.}"/>
<button class="small danger" type="submit"><%rs::partnerdb/delete%></button></form></td>
</xsl:if>
</tr>
</xsl:for-each>
</table></div>
</xsl:when>
<xsl:otherwise><p class="muted"><%rs::partnerdb/nofiles%></p></xsl:otherwise>
</xsl:choose>
</xsl:when>
<xsl:otherwise>
<h1><%rs::partnerdb/menu%></h1>
<div class="table-wrap"><table>
<tr><th><%rs::partnerdb/partner%></th><th class="num"><%rs::partnerdb/incoming%></th><th class="num hide-narrow"><%rs::partnerdb/lastin%></th><th class="num"><%rs::partnerdb/sent%></th><th class="num hide-narrow"><%rs::partnerdb/lastout%></th></tr>
<xsl:for-each select="/qx5/partnerdb/partner">
<xsl:sort select="beschreib"/>
<tr>
<td><a href="/partnerdb/dir?pid={@pid}"><xsl:value-of select="beschreib"/></a></td>
<td class="num"><a href="/partnerdb/dir?pid={@pid}&amp;type=incoming"><xsl:value-of select="concat(files_in, substring('0', 1, 1 - boolean(files_in)))"/></a></td>
<td class="num hide-narrow"><xsl:call-template name="date"><xsl:with-param name="value" select="last_in"/></xsl:call-template></td>
<td class="num"><a href="/partnerdb/dir?pid={@pid}&amp;type=sent"><xsl:value-of select="concat(files_out, substring('0', 1, 1 - boolean(files_out)))"/></a></td>
<td class="num hide-narrow"><xsl:call-template name="date"><xsl:with-param name="value" select="last_out"/></xsl:call-template></td>
</tr>
</xsl:for-each>
</table></div>
<xsl:if test="not(/qx5/partnerdb/partner)"><p class="muted"><%rs::partnerdb/nopartners%></p></xsl:if>
</xsl:otherwise>
</xsl:choose>
</xsl:template>

<!-- A column heading: a link to the listing sorted by its column. -->
<xsl:template name="dirsort">
<xsl:param name="key"/>
<xsl:param name="base"/>
<xsl:param name="sorted"/>
<xsl:param name="caption"/>
<a class="sort">
<xsl:attribute name="href"><xsl:value-of select="$base"/><xsl:call-template name="sortnext"><xsl:with-param name="key" select="$key"/><xsl:with-param name="current" select="$sorted"/><xsl:with-param name="asc" select="'a'"/><xsl:with-param name="dsc" select="'d'"/></xsl:call-template></xsl:attribute>
<xsl:value-of select="$caption"/>
<xsl:call-template name="sortmark"><xsl:with-param name="key" select="$key"/><xsl:with-param name="current" select="$sorted"/><xsl:with-param name="asc" select="'a'"/><xsl:with-param name="dsc" select="'d'"/></xsl:call-template>
</a>
</xsl:template>