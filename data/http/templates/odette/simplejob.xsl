<%/odette/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::odette/menu%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<h1><%rs::odette/menu%>: <xsl:value-of select="/qx5/session/odette/currentpartner"/></h1>
<p class="muted"><%rs::odette/step3%></p>
<xsl:call-template name="tempdir"/>
<form class="inline" method="post" action="/odette/simplejob"><input type="hidden" name="token" value="{/qx5/session/@token}"/><input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/><button class="secondary" type="submit" name="action" value="back"><%rs::odette/back%></button></form>
<form class="inline" method="post" action="/odette/simplejob"><input type="hidden" name="token" value="{/qx5/session/@token}"/><input type="hidden" name="pid" value="{/qx5/session/odette/pselect}"/><button type="submit" name="action" value="create"><%rs::odette/create%></button></form>
</xsl:template>
<%$include:odette/tempdir_list.xsl%>
