/*
 * Folds one profile into another by looking records up by their key text, appending those that are
 * absent and giving them fresh numbers. As numbers differ between the two profiles, the company
 * and format passes record old-to-new pairs, and later passes send the references of what they
 * append through these pairs. The passes therefore depend on their order. The file-level functions
 * load both profiles, merge them in memory and save the result; the sheet entry point decides
 * whether a fresh read replaces the target or goes through that merge.
 */
#include "engdat/engpart/engpart_merge.h"

#include "engdat/engpart/engpart_reader.h"
#include "platform/file_stream.h"
#include "platform/files.h"

#include <algorithm>
#include <utility>

namespace qx5::engpart {
namespace {

// Returns a pointer into the list itself, so an append to the same list may leave it dangling.
template <typename Record, typename Key>
Record* FindFirst(std::vector<Record>& list, Key key) {
    const auto found = std::find_if(list.begin(), list.end(), key);
    return found == list.end() ? nullptr : &*found;
}

/// One above the last record's number, or 1 for an empty list: gaps in the numbering stay.
template <typename Record, typename Number>
std::int32_t NextNumber(const std::vector<Record>& list, Number Record::*number) {
    // Looks at the last record alone, so numbers stay unique as long as the list ascends: 1, 2, 5
    // gives 6.
    return list.empty() ? 1 : list.back().*number + 1;
}

/// A company and one of its locations, as contacts and end receivers refer to them.
struct Plant {
    std::int32_t company = 0;
    std::int32_t location = 0;

    bool operator==(const Plant&) const = default;
};

/// From the numbers of the newly read data to those of the existing data. The first entry for a key wins, and a
/// reference without an entry stays as it is.
template <typename Key>
class Translation {
public:
    void Add(Key from, Key to) { entries_.emplace_back(from, to); }

    void Translate(Key& reference) const {
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == reference; });
        // The result is not looked up again: with the pairs 1 to 2 and 2 to 3, a reference 1
        // becomes 2 and stays there.
        if (found != entries_.end())
            reference = found->second;
    }

private:
    std::vector<std::pair<Key, Key>> entries_;
};

// One merge run. It fills its two translations as it goes, so an instance serves a single Run, and
// both profiles must outlive it.
class Merge {
public:
    Merge(Empfaenger& em1, Empfaenger& em2) : em1_(em1), em2_(em2) {}

    void Run() {
        // Must come before contacts and departments, which translate companies and locations
        // through the pairs recorded here.
        MergeCompanies();
        MergeContacts();
        // Has to precede the CAD systems and departments, whose format references it makes
        // translatable.
        MergeFormats();
        MergeCADSystems();
        MergeDepartments();
        em1_.KeepOneLocation();
    }

private:
    void MergeCompanies() {
        // For any other version the company list is left aside and only the pairs are set up: a
        // contact pointing at 0/0 ends up at company 1, location 1.
        if (em2_.header.EngVersion != 3) {
            // An older sheet knows a single company with a single location, and calls it either 0/0 or 1/1.
            plants_.Add({0, 0}, {1, 1});
            plants_.Add({1, 1}, {1, 1});
            return;
        }
        for (Firma3& C2 : em2_.firmen) {
            // A company appended earlier in this loop is found as well, so two newly read
            // companies of the same name end up as one.
            if (Firma3* C1 = FindFirma(em1_.firmen, C2.Bez))
                MergeLocations(C2, *C1);
            else
                MoveCompany(C2);
        }
    }

    void MergeLocations(const Firma3& C2, Firma3& C1) {
        for (const Anschrift3& A2 : C2.werke) {
            // Looked up afresh for each location, because AppendAnschrift can reallocate the list
            // and invalidate older pointers.
            Anschrift3* A1 = FindAnschrift(C1.werke, A2.Bez);
            if (A1)
                CopyAnschrift(A2, *A1);
            else
                A1 = &AppendAnschrift(A2, C1.werke);
            // Recorded for matched and appended locations alike. If location 2 of company 1 is
            // location 4 of company 3 in the existing data, the pair is 1/2 to 3/4.
            plants_.Add({C2.nummer, A2.nummer}, {C1.nummer, A1->nummer});
        }
    }

    // The locations move as a whole and keep their numbers; the company number alone changes. With
    // 2 as the last existing number, company 1 with locations 1 and 2 becomes 3, giving the pairs
    // 1/1 to 3/1 and 1/2 to 3/2.
    void MoveCompany(Firma3& C2) {
        Firma3 C1;
        C1.nummer = NextNumber(em1_.firmen, &Firma3::nummer);
        C1.Bez = C2.Bez;
        C1.Partnernr = C2.Partnernr;
        C1.Name = C2.Name;
        C1.werke = std::move(C2.werke);
        // A moved-from vector is in an unspecified state, so it is emptied explicitly.
        C2.werke.clear();
        for (const Anschrift3& A : C1.werke)
            plants_.Add({C2.nummer, A.nummer}, {C1.nummer, A.nummer});
        em1_.firmen.push_back(std::move(C1));
    }

    void MergeContacts() {
        for (const Ansprech3& P2 : em2_.contacts) {
            // A contact known by name is kept untouched, references included, as those are already
            // in the existing numbering.
            if (FindAnspr(em1_.contacts, P2.Anspr))
                continue;
            Ansprech3 copy = P2;
            copy.Nummer = NextNumber(em1_.contacts, &Ansprech3::Nummer);
            // The clamp keeps the loop inside the reference arrays whatever count the record
            // carries.
            for (std::int32_t j = 0; j < std::clamp(copy.refCount, 0, kMaxReferences); ++j) {
                // In a contact refWerk holds the company and refStandort the location; in an end
                // receiver refWerk holds the location and refFirma the company.
                Plant plant{copy.refWerk[j], copy.refStandort[j]};
                plants_.Translate(plant);
                copy.refWerk[j] = plant.company;
                copy.refStandort[j] = plant.location;
            }
            em1_.contacts.push_back(std::move(copy));
        }
    }

    void MergeFormats() {
        for (const Datenformat3& F2 : em2_.formats) {
            // A format both sides have is not copied, but its pair is still needed: if number 2 of
            // the new data is number 5 of the existing data, references to 2 must become 5.
            if (const Datenformat3* F1 = FindDataForm(em1_.formats, F2)) {
                formats_.Add(F2.Nummer, F1->Nummer);
                continue;
            }
            Datenformat3 copy = CopyDataForm(F2);
            copy.Nummer = NextNumber(em1_.formats, &Datenformat3::Nummer);
            formats_.Add(F2.Nummer, copy.Nummer);
            em1_.formats.push_back(std::move(copy));
        }
    }

    void MergeCADSystems() {
        for (const CADSystem3& S2 : em2_.cadSystems) {
            if (FindCADSys(em1_.cadSystems, S2))
                continue;
            CADSystem3 copy = S2;
            copy.Nummer = NextNumber(em1_.cadSystems, &CADSystem3::Nummer);
            for (std::int32_t j = 0; j < std::clamp(copy.refFormatCount, 0, kMaxReferences); ++j)
                formats_.Translate(copy.refFormat[j]);
            em1_.cadSystems.push_back(std::move(copy));
        }
    }

    void MergeDepartments() {
        for (const ZielAbteilung& D2 : em2_.departments) {
            ZielAbteilung* D1 = FindZielAbt(em1_.departments, D2.AbtBez);
            if (!D1) {
                ZielAbteilung copy = CopyZielAbt(D2);
                copy.Nummer = NextNumber(em1_.departments, &ZielAbteilung::Nummer);
                // The pointer stays valid for the receivers below, since no department is appended
                // until the next look-up.
                D1 = &em1_.departments.emplace_back(std::move(copy));
                // CopyZielAbt leaves the receivers out, so that they come in through AddEndEmpf,
                // which renumbers them and translates their references.
                for (const EndEmpf3& E2 : D2.names)
                    AddEndEmpf(*D1, E2);
                continue;
            }
            for (const EndEmpf3& E2 : D2.names) {
                if (EndEmpf3* E1 = FindEndEmpf(D1->names, E2.Name))
                    UpdateEndEmpf(E2, *E1);
                else
                    AddEndEmpf(*D1, E2);
            }
        }
    }

    /// An end receiver both know takes what the newer data says of how to reach it. Its company and location stay:
    /// they are already in the existing data's numbering.
    static void UpdateEndEmpf(const EndEmpf3& E2, EndEmpf3& E1) {
        // An empty text in the newer data does not erase a known one.
        for (AnsiString EndEmpf3::*field : {&EndEmpf3::Telefon, &EndEmpf3::Fax, &EndEmpf3::EMail, &EndEmpf3::adrCode})
            if (!(E2.*field).empty())
                E1.*field = E2.*field;
    }

    void AddEndEmpf(ZielAbteilung& D, const EndEmpf3& E) {
        EndEmpf3 copy = E;
        // Numbering runs per department: the first receiver of an empty one gets 1.
        copy.Nummer = NextNumber(D.names, &EndEmpf3::Nummer);
        Plant plant{copy.refFirma, copy.refWerk};
        plants_.Translate(plant);
        copy.refFirma = plant.company;
        copy.refWerk = plant.location;
        for (std::int32_t j = 0; j < std::clamp(copy.countFormat, 0, kMaxReferences); ++j) {
            // Translate works on a 32-bit reference while the record stores bytes, hence the
            // detour through a local.
            std::int32_t format = copy.refFormat[j];
            formats_.Translate(format);
            copy.refFormat[j] = static_cast<std::uint8_t>(format);
        }
        D.names.push_back(std::move(copy));
    }

    Empfaenger& em1_;
    Empfaenger& em2_;
    Translation<Plant> plants_;
    Translation<std::int32_t> formats_;
};

} // namespace

Ansprech3* FindAnspr(std::vector<Ansprech3>& contacts, AnsiView Name) {
    return FindFirst(contacts, [&](const Ansprech3& contact) { return contact.Anspr == Name; });
}

ZielAbteilung* FindZielAbt(std::vector<ZielAbteilung>& departments, AnsiView SearchName) {
    return FindFirst(departments, [&](const ZielAbteilung& department) { return department.AbtBez == SearchName; });
}

EndEmpf3* FindEndEmpf(std::vector<EndEmpf3>& receivers, AnsiView SearchName) {
    return FindFirst(receivers, [&](const EndEmpf3& receiver) { return receiver.Name == SearchName; });
}

Firma3* FindFirma(std::vector<Firma3>& companies, AnsiView Name) {
    return FindFirst(companies, [&](const Firma3& company) { return company.Bez == Name; });
}

Anschrift3* FindAnschrift(std::vector<Anschrift3>& locations, AnsiView Name) {
    return FindFirst(locations, [&](const Anschrift3& location) { return location.Bez == Name; });
}

Datenformat3* FindDataForm(std::vector<Datenformat3>& formats, const Datenformat3& SearchFor) {
    return FindFirst(formats, [&](const Datenformat3& format) {
        return format.ExchForm == SearchFor.ExchForm && format.ExchVersion == SearchFor.ExchVersion &&
               format.DataBS == SearchFor.DataBS && format.DataBSVersion == SearchFor.DataBSVersion;
    });
}

CADSystem3* FindCADSys(std::vector<CADSystem3>& systems, const CADSystem3& SearchFor) {
    return FindFirst(systems, [&](const CADSystem3& system) {
        return system.CADSys == SearchFor.CADSys && system.CADVersion == SearchFor.CADVersion &&
               system.BS == SearchFor.BS && system.BSVersion == SearchFor.BSVersion;
    });
}

Datenformat3 CopyDataForm(const Datenformat3& Format) {
    Datenformat3 copy = Format;
    copy.Nummer = 0;
    return copy;
}

ZielAbteilung CopyZielAbt(const ZielAbteilung& ZielAbt) {
    ZielAbteilung copy;
    copy.AbtBez = ZielAbt.AbtBez;
    return copy;
}

void CopyAnschrift(const Anschrift3& source, Anschrift3& dest) {
    // Built in a separate object, so that the old number and the two kept texts can still be taken
    // from dest before it is overwritten.
    Anschrift3 merged = source;
    merged.nummer = dest.nummer;
    if (merged.EngDatName.empty())
        merged.EngDatName = std::move(dest.EngDatName);
    if (merged.Firma.empty())
        merged.Firma = std::move(dest.Firma);
    dest = std::move(merged);
}

Anschrift3& AppendAnschrift(const Anschrift3& source, std::vector<Anschrift3>& dest) {
    Anschrift3 copy = source;
    copy.nummer = NextNumber(dest, &Anschrift3::nummer);
    return dest.emplace_back(std::move(copy));
}

void MergeEngPart(Empfaenger& em1, Empfaenger&& em2) {
    Merge(em1, em2).Run();
}

bool MergeEngPartFiles(const Path& fName1, const Path& fName2) {
    // Read first, so that a missing fName2 returns before fName1 is touched.
    Empfaenger em2;
    if (!em2.LoadFromFile(fName2))
        return false;
    Empfaenger em1;
    // The result is not needed: without the file em1 keeps its default content with company Werk1
    // as number 1, so a newly read company of another name gets number 2.
    em1.LoadFromFile(fName1);
    MergeEngPart(em1, std::move(em2));
    em1.SaveToFile(fName1);
    return true;
}

void ReadEngpartSheet(const Path& sheet, const Path& target, bool keepExisting) {
    // A package may carry its files gzipped; a sheet itself never starts with the gzip magic bytes (RFC 1952, 2.3.1).
    const SheetCompression compression = [&] {
        TFileStreamEx file(sheet);
        // A file shorter than two bytes compares unequal and counts as uncompressed.
        return file.ReadUpTo(2) == "\x1f\x8b" ? SheetCompression::Gzip : SheetCompression::None;
    }();
    if (!keepExisting) {
        EngpartReader().ReadEngpartFile(sheet, target, compression);
        return;
    }
    Path read = target;
    read.replace_extension(".tmp");
    EngpartReader().ReadEngpartFile(sheet, read, compression);
    MergeEngPartFiles(target, read);
}

} // namespace qx5::engpart
