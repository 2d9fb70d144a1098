<xsl:variable name="e" select="$job/engenhanced"/>
<h2><%rs::engdat/details%></h2>
<div class="fields">
<xsl:call-template name="engfield"><xsl:with-param name="name">ftx</xsl:with-param><xsl:with-param name="value" select="$e/ftx/text"/><xsl:with-param name="max">210</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">font</xsl:with-param><xsl:with-param name="value" select="$e/font"/><xsl:with-param name="max">5</xsl:with-param></xsl:call-template>
<xsl:call-template name="engflag"><xsl:with-param name="name">usegalia</xsl:with-param><xsl:with-param name="value" select="$e/usegalia"/></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">galiaprefix</xsl:with-param><xsl:with-param name="value" select="$e/galiaprefix"/><xsl:with-param name="max">20</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">galiacounter</xsl:with-param><xsl:with-param name="value" select="$e/galiacounter"/><xsl:with-param name="max">20</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">userfilepart</xsl:with-param><xsl:with-param name="value" select="$e/userfilepart"/><xsl:with-param name="max">5</xsl:with-param></xsl:call-template>
<xsl:call-template name="engflag"><xsl:with-param name="name">usegzip</xsl:with-param><xsl:with-param name="value" select="$e/usegzip"/></xsl:call-template>
<xsl:call-template name="engchoice"><xsl:with-param name="name">unhsendertype</xsl:with-param><xsl:with-param name="value" select="$e/unhsendertype"/><xsl:with-param name="keys" select="'ssid user'"/></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">unhsender</xsl:with-param><xsl:with-param name="value" select="$e/unhsender"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engchoice"><xsl:with-param name="name">unhreceivertype</xsl:with-param><xsl:with-param name="value" select="$e/unhreceivertype"/><xsl:with-param name="keys" select="'ssid sfid user'"/></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">unhreceiver</xsl:with-param><xsl:with-param name="value" select="$e/unhreceiver"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">unhforward</xsl:with-param><xsl:with-param name="value" select="$e/unhforward"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">unhreplyto</xsl:with-param><xsl:with-param name="value" select="$e/unhreplyto"/><xsl:with-param name="max">50</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">language</xsl:with-param><xsl:with-param name="value" select="$e/language"/><xsl:with-param name="max">20</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">charset</xsl:with-param><xsl:with-param name="value" select="$e/charset"/><xsl:with-param name="max">20</xsl:with-param></xsl:call-template>
</div>
