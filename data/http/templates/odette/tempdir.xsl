<%/odette/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::odette/menu%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::odette/menu%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::odette/step2%></p>
<section class="panel">
<form method="post" action="/odette/tempdir?token={/qx5/session/@token}&amp;pid={/qx5/session/odette/pselect}" enctype="multipart/form-data">
<input type="hidden" name="action" value="upload"/>
<label for="upload"><%rs::odette/choosefile%></label>
<input type="file" id="upload" name="upload" required="required"/>
<button type="submit"><%rs::odette/upload%></button>
</form>
</section>
<xsl:call-template name="tempdir"><xsl:with-param name="deletable" select="true()"/></xsl:call-template>
<form class="inline" method="post" action="/odette/tempdir"><input type="hidden" name="token" value="{/qx5/session/@token}"/><input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/><button class="secondary" type="submit" name="action" value="back"><%rs::odette/back%></button></form>
<form class="inline" method="post" action="/odette/tempdir"><input type="hidden" name="token" value="{/qx5/session/@token}"/><input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/><button type="submit" name="action" value="next"><%rs::odette/next%></button></form>
</xsl:template>
<%$include:odette/tempdir_list.xsl%>
