<%/engdat/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engdat/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="job" select="/qx5/engdat/engdatjob/partner[last()]"/>
<xsl:variable name="section" select="concat(/qx5/engdat/@section, substring('details', 1, 7 * not(/qx5/engdat/@section)))"/>
<xsl:variable name="block" select="concat(/qx5/engdat/@block, substring('1', 1, not(/qx5/engdat/@block)))"/>
<h1><%rs::engdat/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::engdat/intro%></p>
<form method="post" action="/engdat/engframe">
<input type="hidden" name="savesection" value="{$section}"/>
<input type="hidden" name="saveblock" value="{$block}"/>
<nav class="tabs">
<button type="submit" formaction="/engdat/engframe?section=details" class="{substring('current', 1, 7 * ($section='details'))}"><%rs::engdat/details%></button>
<button type="submit" formaction="/engdat/engframe?section=sde&amp;block=contact1" class="{substring('current', 1, 7 * ($section='sde'))}"><%rs::engdat/sde%></button>
<button type="submit" formaction="/engdat/engframe?section=rde&amp;block=contact1" class="{substring('current', 1, 7 * ($section='rde'))}"><%rs::engdat/rde%></button>
<xsl:for-each select="$job/engdat/efc">
<button type="submit" formaction="/engdat/engframe?section=efc&amp;block={@filesequencenumber}" class="{substring('current', 1, 7 * ($section='efc' and $block=current()/@filesequencenumber))}"><xsl:value-of select="originalfilename"/></button>
</xsl:for-each>
</nav>
<section class="panel">
<%/engdat/engform%>
</section>
<button type="submit" formaction="/engdat/engframe?section={$section}&amp;block={$block}"><%rs::engdat/save%></button>
<button class="secondary" type="submit" name="action" value="back"><%rs::engdat/back%></button>
<button type="submit" name="action" value="create"><%rs::engdat/create%></button>
</form>
</xsl:template>
<!-- One labelled input, with what the server refused about it. -->
<xsl:template name="engfield">
<xsl:param name="name"/>
<xsl:param name="value"/>
<xsl:param name="max"/>
<xsl:variable name="error" select="/qx5/formerror/field[@id=$name]"/>
<div class="field{substring(' invalid', 1, 8 * boolean($error))}">
<label for="f-{$name}"><xsl:value-of select="/qx5/language/module[@id='/engdat']/rs[@id=$name]"/></label>
<input type="text" id="f-{$name}" name="{$name}" value="{$value}" maxlength="{$max}"/>
<xsl:if test="$error"><span class="error" role="alert"><xsl:value-of select="$error/text"/><xsl:if test="not($error/text)">!</xsl:if></span></xsl:if>
</div>
</xsl:template>
