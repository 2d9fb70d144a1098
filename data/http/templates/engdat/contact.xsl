<xsl:variable name="c" select="$job/engdat/*[name()=$section]/*[name()=$block]"/>
<h2><xsl:choose><xsl:when test="$section='sde'"><%rs::engdat/sde%></xsl:when><xsl:otherwise><%rs::engdat/rde%></xsl:otherwise></xsl:choose></h2>
<p class="tabs"><xsl:for-each select="$job/engdat/*[name()=$section]/*"><button type="submit" formaction="/engdat/engframe?section={$section}&amp;block={name()}" class="small{substring(' current', 1, 8 * (name()=$block))}"><%rs::engdat/contact%><xsl:text> </xsl:text><xsl:value-of select="substring-after(name(), 'contact')"/></button></xsl:for-each></p>
<div class="fields">
<xsl:call-template name="engfield"><xsl:with-param name="name">partynamecoded</xsl:with-param><xsl:with-param name="value" select="$c/partynamecoded"/><xsl:with-param name="max">17</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">partyname</xsl:with-param><xsl:with-param name="value" select="$c/partyname"/><xsl:with-param name="max">100</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">addressline1</xsl:with-param><xsl:with-param name="value" select="$c/addressline1"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">addressline2</xsl:with-param><xsl:with-param name="value" select="$c/addressline2"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">addressline3</xsl:with-param><xsl:with-param name="value" select="$c/addressline3"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">addressline4</xsl:with-param><xsl:with-param name="value" select="$c/addressline4"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">internalid</xsl:with-param><xsl:with-param name="value" select="$c/internalid"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">countrycode</xsl:with-param><xsl:with-param name="value" select="$c/countrycode"/><xsl:with-param name="max">2</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">personalrouting</xsl:with-param><xsl:with-param name="value" select="$c/personalrouting"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">department1</xsl:with-param><xsl:with-param name="value" select="$c/department1"/><xsl:with-param name="max">100</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">department2</xsl:with-param><xsl:with-param name="value" select="$c/department2"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">telephone1</xsl:with-param><xsl:with-param name="value" select="$c/telephone1"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">telephone2</xsl:with-param><xsl:with-param name="value" select="$c/telephone2"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">telex</xsl:with-param><xsl:with-param name="value" select="$c/telex"/><xsl:with-param name="max">17</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">fax</xsl:with-param><xsl:with-param name="value" select="$c/fax"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">teletex</xsl:with-param><xsl:with-param name="value" select="$c/teletex"/><xsl:with-param name="max">17</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">mail</xsl:with-param><xsl:with-param name="value" select="$c/mail"/><xsl:with-param name="max">100</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">state</xsl:with-param><xsl:with-param name="value" select="$c/state"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">comment</xsl:with-param><xsl:with-param name="value" select="$c/comment"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">contactgivenname</xsl:with-param><xsl:with-param name="value" select="$c/contactgivenname"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">contactsurename</xsl:with-param><xsl:with-param name="value" select="$c/contactsurename"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
</div>
