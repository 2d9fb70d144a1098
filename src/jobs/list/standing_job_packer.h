#pragma once

namespace qx5 {

class TFileList;
class TPartnerDB;

/// Some partners take a standing job's files only packed: an ENGDAT partner gets them as one package, which goes as a
/// job of its own. The ENGDAT processing provides this service; without it, every file goes as it is.
class IStandingJobPacker {
public:
    virtual ~IStandingJobPacker() = default;
    /// Takes out of `files` those that go into a package, and has it built. Called with the job list locked.
    virtual void Pack(const TPartnerDB& partner, TFileList& files) = 0;
};

} // namespace qx5
