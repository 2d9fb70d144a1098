<xsl:template name="tempdir">
<xsl:param name="deletable" select="false()"/>
<xsl:choose>
<xsl:when test="/qx5/odette/tempdir/file">
<div class="table-wrap"><table>
<tr><th><%rs::odette/file%></th><th class="num"><%rs::odette/size%></th><xsl:if test="$deletable"><th></th></xsl:if></tr>
<xsl:for-each select="/qx5/odette/tempdir/file">
<tr><td><xsl:value-of select="."/></td><td class="num"><xsl:value-of select="concat(@size, ' ', @BKbMb)"/></td>
<xsl:if test="$deletable"><td><form class="inline" method="post" action="/odette/tempdir"><input type="hidden" name="token" value="{/qx5/session/@token}"/><input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/>
<input type="hidden" name="file" value="{.}"/>
<button class="small danger" type="submit" name="action" value="delete"><%rs::odette/remove%></button></form></td></xsl:if>
</tr>
</xsl:for-each>
</table></div>
</xsl:when>
<xsl:otherwise><p class="muted"><%rs::odette/nofiles%></p></xsl:otherwise>
</xsl:choose>
</xsl:template>
