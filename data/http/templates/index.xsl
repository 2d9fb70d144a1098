<?xml version="1.0" encoding="UTF-8"?>
<!-- The frame of every page: the menu that the modules wrote into the data, the alerts, and the page asked for,
     which its module's fragment gives as the named template "page". -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" doctype-system="about:legacy-compat" indent="no"/>
<%/root/language%><%menu%>
<xsl:template match="/">
<html lang="{/qx5/session/@lang}">
<head>
<meta charset="utf-8"/>
<meta name="viewport" content="width=device-width, initial-scale=1"/>
<title>!QX5 <xsl:apply-templates select="/" mode="title"/></title>
<link rel="stylesheet" href="/style/site.css"/>
</head>
<body>
<header class="bar">
<a class="brand" href="/">!QX5</a>
<nav class="menu">
<xsl:for-each select="/qx5/*/menu">
<xsl:sort select="pos"/>
<a href="{url}" class="menu-{id}"><xsl:value-of select="name"/></a>
</xsl:for-each>
</nav>
<span class="who"><xsl:value-of select="/qx5/session/user/userid"/></span>
<span class="lang"><a href="?lang=de" hreflang="de">DE</a> | <a href="?lang=en" hreflang="en">EN</a></span>
</header>
<main>
<xsl:for-each select="/qx5/alerts/alert">
<p class="alert alert-{@type}" role="alert"><xsl:value-of select="."/></p>
</xsl:for-each>
<xsl:apply-templates select="/" mode="page"/>
</main>
<footer>Velmora Software !QX5</footer>
</body>
</html>
</xsl:template>
<!-- A page without content of its own shows the frame alone. -->
<xsl:template match="/" mode="title"/>
<xsl:template match="/" mode="page"/>
<%request%>
</xsl:stylesheet>
