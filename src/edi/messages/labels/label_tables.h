#pragma once

#include <map>
#include <string>

namespace qx5 {

/// The weights that printouts take from the tables in "$DBASE$": an empty package in Packmittel.dbf and an article
/// per unit in SachNrKunde.dbf, in kg. What the tables lack, or give as 0, counts as 0. Each key is looked up once
/// for the life of the object, which is one print run.
class LabelTables {
public:
    double PackageWeight(const std::string& packageType);
    double ArticleWeight(const std::string& article);
    double ArticleWeight(const std::string& customer, const std::string& article);

private:
    std::map<std::string, double> packages_;
    std::map<std::pair<std::string, std::string>, double> articles_;
};

} // namespace qx5
