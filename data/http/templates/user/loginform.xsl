<%/user/language%>
<xsl:template match="/" mode="title" priority="1"><%rs::user/logintitle%></xsl:template>
<xsl:template match="/" mode="page" priority="1">
<section class="panel narrow">
<h1><%rs::user/logintitle%></h1>
<form method="post" action="/user/login">
<label for="user"><%rs::user/username%></label>
<input type="text" id="user" name="user" value="{/qx5/user/typeduser}" maxlength="50" autocomplete="username" autofocus="autofocus" required="required"/>
<label for="pass"><%rs::user/password%></label>
<input type="password" id="pass" name="pass" maxlength="50" autocomplete="current-password" required="required"/>
<button type="submit"><%rs::user/login%></button>
</form>
</section>
</xsl:template>
