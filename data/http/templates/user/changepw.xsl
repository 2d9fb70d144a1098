<%/user/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::user/changepw%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<section class="panel narrow">
<h1><%rs::user/changepw%></h1>
<form method="post" action="/user/dochangepw"><input type="hidden" name="token" value="{/qx5/session/@token}"/>
<label for="oldpw"><%rs::user/oldpw%></label>
<input type="password" id="oldpw" name="oldpw" maxlength="50" autocomplete="current-password" required="required"/>
<label for="newpw1"><%rs::user/newpw1%></label>
<input type="password" id="newpw1" name="newpw1" maxlength="50" autocomplete="new-password" required="required"/>
<label for="newpw2"><%rs::user/newpw2%></label>
<input type="password" id="newpw2" name="newpw2" maxlength="50" autocomplete="new-password" required="required"/>
<button type="submit"><%rs::user/changepw%></button>
</form>
</section>
</xsl:template>
