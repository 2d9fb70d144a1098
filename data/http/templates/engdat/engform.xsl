<%/engdat/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engdat/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="job" select="/qx5/engdat/engdatjob/partner[last()]"/>
<xsl:variable name="section" select="concat(/qx5/engdat/@section, substring('details', 1, 7 * not(/qx5/engdat/@section)))"/>
<!-- The first contact, or the first file, when the request named none. -->
<xsl:variable name="block"><xsl:choose><xsl:when test="/qx5/engdat/@block"><xsl:value-of select="/qx5/engdat/@block"/></xsl:when><xsl:when test="$section='sde' or $section='rde'">contact1</xsl:when><xsl:otherwise>1</xsl:otherwise></xsl:choose></xsl:variable>
<h1><%rs::engdat/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::engdat/intro%></p>
<form method="post" action="/engdat/engframe"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/>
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
<!-- One labelled input; a refused value is shown as it was typed, with the reason. -->
<xsl:template name="engfield">
<xsl:param name="name"/>
<xsl:param name="value"/>
<xsl:param name="max"/>
<xsl:variable name="error" select="/qx5/formerror/field[@id=$name]"/>
<div class="field{substring(' invalid', 1, 8 * boolean($error))}">
<label for="f-{$name}"><xsl:value-of select="/qx5/language/module[@id='/engdat']/rs[@id=$name]"/></label>
<input type="text" id="f-{$name}" name="{$name}" maxlength="{$max}">
<xsl:attribute name="value"><xsl:choose><xsl:when test="$error/@value"><xsl:value-of select="$error/@value"/></xsl:when><xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise></xsl:choose></xsl:attribute>
</input>
<xsl:if test="$error"><span class="error" role="alert"><xsl:choose><xsl:when test="$error/@reason='namepart'"><%rs::engdat/namepart%></xsl:when><xsl:otherwise><xsl:value-of select="$error/text"/><xsl:if test="not($error/text)">!</xsl:if></xsl:otherwise></xsl:choose></span></xsl:if>
</div>
</xsl:template>
<!-- A switch of the header. Left blank while nothing is stored, so that saving the header sets nothing. -->
<!-- A choice among stored keys ("ssid user"), each shown by its name; a value that is none of them reads as the last. -->
<xsl:template name="engchoice">
<xsl:param name="name"/>
<xsl:param name="value"/>
<xsl:param name="keys"/>
<div class="field">
<label for="f-{$name}"><xsl:value-of select="/qx5/language/module[@id='/engdat']/rs[@id=$name]"/></label>
<select id="f-{$name}" name="{$name}">
<xsl:call-template name="engoptions"><xsl:with-param name="name" select="$name"/><xsl:with-param name="value" select="$value"/><xsl:with-param name="keys" select="$keys"/><xsl:with-param name="all" select="concat(' ', $keys, ' ')"/></xsl:call-template>
</select>
</div>
</xsl:template>
<xsl:template name="engoptions">
<xsl:param name="name"/>
<xsl:param name="value"/>
<xsl:param name="keys"/>
<xsl:param name="all"/>
<xsl:variable name="key"><xsl:choose><xsl:when test="contains($keys, ' ')"><xsl:value-of select="substring-before($keys, ' ')"/></xsl:when><xsl:otherwise><xsl:value-of select="$keys"/></xsl:otherwise></xsl:choose></xsl:variable>
<option value="{$key}">
<xsl:if test="$value = $key or (not(contains($keys, ' ')) and not(contains($all, concat(' ', $value, ' '))))"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if>
<xsl:value-of select="/qx5/language/module[@id='/engdat']/rs[@id=concat($name, '_', $key)]"/>
</option>
<xsl:if test="contains($keys, ' ')"><xsl:call-template name="engoptions"><xsl:with-param name="name" select="$name"/><xsl:with-param name="value" select="$value"/><xsl:with-param name="keys" select="substring-after($keys, ' ')"/><xsl:with-param name="all" select="$all"/></xsl:call-template></xsl:if>
</xsl:template>
<xsl:template name="engflag">
<xsl:param name="name"/>
<xsl:param name="value"/>
<div class="field">
<label for="f-{$name}"><xsl:value-of select="/qx5/language/module[@id='/engdat']/rs[@id=$name]"/></label>
<select id="f-{$name}" name="{$name}">
<xsl:if test="not(string($value))"><option value="" selected="selected"></option></xsl:if>
<option value="true"><xsl:if test="$value='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><%rs::engdat/yes%></option>
<option value="false"><xsl:if test="string($value) and $value!='true'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><%rs::engdat/no%></option>
</select>
</div>
</xsl:template>
