<%/engpart/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::engpart/title%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<xsl:variable name="job" select="/qx5/engpart/jobdata/partner"/>
<xsl:variable name="empf" select="/qx5/engpart/empfaenger[last()]"/>
<xsl:variable name="shown" select="concat(/qx5/session/engpart/engpartfile, substring('2', 1, not(/qx5/session/engpart/engpartfile)))"/>
<xsl:variable name="f" select="$job/engdat/efc[@filesequencenumber=$shown]"/>
<h1><%rs::engpart/title%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::engpart/step2%></p>
<xsl:if test="not($job/engdat/efc)"><p class="muted"><%rs::engpart/nofiles%></p></xsl:if>
<xsl:if test="$f">
<form method="post" action="/engpart/files"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<input type="hidden" name="file" value="{$shown}"/>
<input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/>
<!-- Choosing another file saves what this one's fields hold. -->
<div class="table-wrap"><table>
<tr><th><%rs::engpart/file%></th><th class="hide-narrow"><%rs::engpart/fileformat%></th><th class="hide-narrow"><%rs::engpart/generatingsystem%></th></tr>
<xsl:for-each select="$job/engdat/efc">
<tr><td><button type="submit" class="link{substring(' current', 1, 8 * (@filesequencenumber=$shown))}" formaction="/engpart/files?action=apply&amp;show={@filesequencenumber}"><xsl:value-of select="originalfilename"/></button></td>
<td class="hide-narrow"><xsl:value-of select="fileformat"/></td><td class="hide-narrow"><xsl:value-of select="generatingsystem"/></td></tr>
</xsl:for-each>
</table></div>
<section class="panel">
<h2><xsl:value-of select="$f/originalfilename"/></h2>
<div class="fields">
<div class="field"><label for="f-dataformat"><%rs::engpart/dataformat%></label>
<select id="f-dataformat" name="dataformat"><option value=""><%rs::engpart/none%></option>
<xsl:for-each select="$empf/dataformats/dataformat"><option value="{@nummer}"><xsl:if test="@nummer=$f/@dataformat"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="concat(exchform, ' ', exchversion)"/></option></xsl:for-each>
</select>
<label class="check"><input type="checkbox" name="dataformatex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-cadsystem"><%rs::engpart/cadsystem%></label>
<select id="f-cadsystem" name="cadsystem"><option value=""><%rs::engpart/none%></option>
<xsl:for-each select="$empf/cadsystems/cadsystem"><option value="{@nummer}"><xsl:if test="@nummer=$f/@cadsystem"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="concat(cadsys, ' ', cadversion)"/></option></xsl:for-each>
</select>
<label class="check"><input type="checkbox" name="cadsystemex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-filestatus_coded"><%rs::engpart/filestatus_coded%></label><input type="text" id="f-filestatus_coded" name="filestatus_coded" maxlength="3" value="{$f/filestatuscoded}"/><label class="check"><input type="checkbox" name="filestatus_codedex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-filestatus"><%rs::engpart/filestatus%></label><input type="text" id="f-filestatus" name="filestatus" maxlength="35" value="{$f/filestatus}"/><label class="check"><input type="checkbox" name="filestatusex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-itemengineeringdepartment"><%rs::engpart/itemengineeringdepartment%></label><input type="text" id="f-itemengineeringdepartment" name="itemengineeringdepartment" maxlength="35" value="{$f/itemengineeringdepartment}"/><label class="check"><input type="checkbox" name="itemengineeringdepartmentex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-drawing_company"><%rs::engpart/drawing_company%></label><input type="text" id="f-drawing_company" name="drawing_company" maxlength="2" value="{$f/dsd/drawingcompanycoded}"/><label class="check"><input type="checkbox" name="drawing_companyex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-drawing_type"><%rs::engpart/drawing_type%></label><input type="text" id="f-drawing_type" name="drawing_type" maxlength="3" value="{$f/dsd/drawingtypecoded}"/><label class="check"><input type="checkbox" name="drawing_typeex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-drawing_number"><%rs::engpart/drawing_number%></label><input type="text" id="f-drawing_number" name="drawing_number" maxlength="35" value="{$f/dsd/drawingnumber}"/><label class="check"><input type="checkbox" name="drawing_numberex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-drawing_size"><%rs::engpart/drawing_size%></label><input type="text" id="f-drawing_size" name="drawing_size" maxlength="2" value="{$f/dsd/drawingsizecoded}"/><label class="check"><input type="checkbox" name="drawing_sizeex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-drawing_description"><%rs::engpart/drawing_description%></label><input type="text" id="f-drawing_description" name="drawing_description" maxlength="70" value="{$f/dsd/drawingdescription}"/><label class="check"><input type="checkbox" name="drawing_descriptionex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-design_revision_number"><%rs::engpart/design_revision_number%></label><input type="text" id="f-design_revision_number" name="design_revision_number" maxlength="35" value="{$f/dsd/drawingrevisionnumber}"/><label class="check"><input type="checkbox" name="design_revision_numberex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-engineering_change_number"><%rs::engpart/engineering_change_number%></label><input type="text" id="f-engineering_change_number" name="engineering_change_number" maxlength="17" value="{$f/dsd/engineeringchangenumber}"/><label class="check"><input type="checkbox" name="engineering_change_numberex" value="true"/> <%rs::engpart/forall%></label></div>
<div class="field"><label for="f-date_coded"><%rs::engpart/date_coded%></label><input type="text" id="f-date_coded" name="date_coded" maxlength="6" inputmode="numeric" pattern="[0-9]*" value="{$f/dsd/datecoded}"/><label class="check"><input type="checkbox" name="date_codedex" value="true"/> <%rs::engpart/forall%></label></div>
</div>
</section>
<a class="button secondary" href="/engpart/engpart"><%rs::engpart/back%></a>
<xsl:text> </xsl:text><button type="submit" formaction="/engpart/files?action=apply&amp;show={$shown}"><%rs::engpart/apply%></button>
<xsl:text> </xsl:text><button type="submit" name="action" value="create"><%rs::engpart/create%></button>
</form>
</xsl:if>
</xsl:template>
