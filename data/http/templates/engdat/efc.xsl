<xsl:variable name="f" select="($job/engdat/efc[@filesequencenumber=$block] | $job/engdat/efc[not($block &gt; 1)][1])[1]"/>
<h2><xsl:value-of select="$f/originalfilename"/></h2>
<div class="fields">
<xsl:call-template name="engfield"><xsl:with-param name="name">fileformatcoded</xsl:with-param><xsl:with-param name="value" select="$f/fileformatcoded"/><xsl:with-param name="max">3</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">fileformat</xsl:with-param><xsl:with-param name="value" select="$f/fileformat"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">fileformatversion</xsl:with-param><xsl:with-param name="value" select="$f/fileformatversion"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">datacodecoded</xsl:with-param><xsl:with-param name="value" select="$f/datacodecoded"/><xsl:with-param name="max">25</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">datacode</xsl:with-param><xsl:with-param name="value" select="$f/datacode"/><xsl:with-param name="max">25</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">generatingsystem</xsl:with-param><xsl:with-param name="value" select="$f/generatingsystem"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">generatingsystemversion</xsl:with-param><xsl:with-param name="value" select="$f/generatingsystemversion"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">generatingcommand</xsl:with-param><xsl:with-param name="value" select="$f/generatingcommand"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">filestatuscoded</xsl:with-param><xsl:with-param name="value" select="$f/filestatuscoded"/><xsl:with-param name="max">3</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">filestatus</xsl:with-param><xsl:with-param name="value" select="$f/filestatus"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">itemengineeringdepartment</xsl:with-param><xsl:with-param name="value" select="$f/itemengineeringdepartment"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">datatype</xsl:with-param><xsl:with-param name="value" select="$f/datatype"/><xsl:with-param name="max">175</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">compression</xsl:with-param><xsl:with-param name="value" select="$f/compression"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">compressedfilesize</xsl:with-param><xsl:with-param name="value" select="$f/compressedfilesize"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">uncompressedfilesize</xsl:with-param><xsl:with-param name="value" select="$f/uncompressedfilesize"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">ftx</xsl:with-param><xsl:with-param name="value" select="$f/ftx/text"/><xsl:with-param name="max">210</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">exchangedfileprojectcode</xsl:with-param><xsl:with-param name="value" select="$f/exchangedfileprojectcode"/><xsl:with-param name="max">25</xsl:with-param></xsl:call-template>
</div>
<h3><%rs::engdat/drawing%></h3>
<div class="fields">
<xsl:call-template name="engfield"><xsl:with-param name="name">drawingcompanycoded</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingcompanycoded"/><xsl:with-param name="max">2</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">drawingtypecoded</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingtypecoded"/><xsl:with-param name="max">3</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">drawingnumber</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingnumber"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">drawingsizecoded</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingsizecoded"/><xsl:with-param name="max">2</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">drawingdescription</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingdescription"/><xsl:with-param name="max">70</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">designrevisionnumber</xsl:with-param><xsl:with-param name="value" select="$f/dsd/drawingrevisionnumber"/><xsl:with-param name="max">35</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">engineeringchangenumber</xsl:with-param><xsl:with-param name="value" select="$f/dsd/engineeringchangenumber"/><xsl:with-param name="max">17</xsl:with-param></xsl:call-template>
<xsl:call-template name="engfield"><xsl:with-param name="name">datecoded</xsl:with-param><xsl:with-param name="value" select="$f/dsd/datecoded"/><xsl:with-param name="max">6</xsl:with-param></xsl:call-template>
</div>
<xsl:if test="not($job/engdat/efc)"><p class="muted"><%rs::engdat/nofiles%></p></xsl:if>
