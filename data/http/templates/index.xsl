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
<link rel="icon" href="/favicon.svg" type="image/svg+xml"/>
<link rel="icon" href="/favicon.ico" sizes="32x32"/>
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
<!-- A date as the session's language writes it, as the window does: "31.12.2026" in German, "12/31/2026" in English.
     It reads "YYYY-MM-DD" and "YYYY.MM.DD", each with a time after a blank or a "T"; any other text stands as it is. -->
<xsl:template name="date">
<xsl:param name="value"/>
<xsl:variable name="y" select="substring($value, 1, 4)"/>
<xsl:variable name="m" select="substring($value, 6, 2)"/>
<xsl:variable name="d" select="substring($value, 9, 2)"/>
<xsl:variable name="time" select="translate(substring($value, 11), 'T', ' ')"/>
<xsl:choose>
<xsl:when test="string-length($value) &gt;= 10 and translate(concat($y, $m, $d), '0123456789', '') = ''
                and contains('-.', substring($value, 5, 1)) and substring($value, 5, 1) = substring($value, 8, 1)
                and ($time = '' or starts-with($time, ' '))">
<xsl:choose>
<xsl:when test="/qx5/session/@lang = 'de'"><xsl:value-of select="concat($d, '.', $m, '.', $y, $time)"/></xsl:when>
<xsl:otherwise><xsl:value-of select="concat($m, '/', $d, '/', $y, $time)"/></xsl:otherwise>
</xsl:choose>
</xsl:when>
<xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
</xsl:choose>
</xsl:template>
<!-- Column headings that sort: `next` gives the sort key that a click on the heading of `key` asks for, ascending
     first and the other way round when the list is sorted so already; `mark` shows how the list is sorted by it. -->
<xsl:template name="sortnext">
<xsl:param name="key"/>
<xsl:param name="current"/>
<xsl:param name="asc"/>
<xsl:param name="dsc"/>
<xsl:choose>
<xsl:when test="$current = concat($key, $asc)"><xsl:value-of select="concat($key, $dsc)"/></xsl:when>
<xsl:otherwise><xsl:value-of select="concat($key, $asc)"/></xsl:otherwise>
</xsl:choose>
</xsl:template>
<xsl:template name="sortmark">
<xsl:param name="key"/>
<xsl:param name="current"/>
<xsl:param name="asc"/>
<xsl:param name="dsc"/>
<xsl:choose>
<xsl:when test="$current = concat($key, $asc)"><span class="sorted" aria-label="ascending"> &#9650;</span></xsl:when>
<xsl:when test="$current = concat($key, $dsc)"><span class="sorted" aria-label="descending"> &#9660;</span></xsl:when>
</xsl:choose>
</xsl:template>
<!-- A page without content of its own shows the frame alone. -->
<xsl:template match="/" mode="title"/>
<xsl:template match="/" mode="page"/>
<%request%>
</xsl:stylesheet>
