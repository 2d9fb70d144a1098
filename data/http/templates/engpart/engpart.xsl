<%/engpart/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engpart/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::engpart/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::engpart/step1%></p>
<form method="post" action="/engpart/engpart"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<input type="hidden" name="action" value="frmep1"/>
<input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/>
<div class="cards">
<xsl:call-template name="epchoice">
<xsl:with-param name="profile" select="/qx5/engpart/absender[last()]"/>
<xsl:with-param name="caption"><%rs::engpart/sender%></xsl:with-param>
<xsl:with-param name="abt">nabsabt</xsl:with-param><xsl:with-param name="ee">nabsee</xsl:with-param>
</xsl:call-template>
<xsl:call-template name="epchoice">
<xsl:with-param name="profile" select="/qx5/engpart/empfaenger[last()]"/>
<xsl:with-param name="caption"><%rs::engpart/receiver%></xsl:with-param>
<xsl:with-param name="abt">nempfabt</xsl:with-param><xsl:with-param name="ee">nempfee</xsl:with-param>
</xsl:call-template>
</div>
<a class="button secondary" href="/odette/tempdir"><%rs::engpart/back%></a>
<xsl:text> </xsl:text><button type="submit"><%rs::engpart/next%></button>
</form>
</xsl:template>
<!-- A side's department and end receiver, with what the session chose before. -->
<xsl:template name="epchoice">
<xsl:param name="profile"/><xsl:param name="caption"/><xsl:param name="abt"/><xsl:param name="ee"/>
<xsl:variable name="chosenabt" select="/qx5/session/engpart/*[name()=$abt]"/>
<xsl:variable name="chosenee" select="/qx5/session/engpart/*[name()=$ee]"/>
<section class="panel">
<h2><xsl:value-of select="$caption"/></h2>
<p class="muted"><xsl:value-of select="$profile/anschriften/firma[1]/name"/><xsl:text> </xsl:text><xsl:value-of select="$profile/@ssid"/></p>
<div class="field"><label for="f-{$abt}"><%rs::engpart/department%></label>
<select id="f-{$abt}" name="{$abt}"><option value=""><%rs::engpart/none%></option>
<xsl:for-each select="$profile/abteilungen/abteilung"><option value="{@nummer}"><xsl:if test="@nummer=$chosenabt"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="abtbez"/></option></xsl:for-each>
</select></div>
<div class="field"><label for="f-{$ee}"><%rs::engpart/endreceiver%></label>
<select id="f-{$ee}" name="{$ee}"><option value=""><%rs::engpart/none%></option>
<xsl:for-each select="$profile/abteilungen/abteilung"><optgroup label="{abtbez}"><xsl:for-each select="empfaenger"><option value="{@nummer}"><xsl:if test="@nummer=$chosenee"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="name"/></option></xsl:for-each></optgroup></xsl:for-each>
</select></div>
</section>
</xsl:template>
