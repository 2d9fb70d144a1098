#pragma once

#include "engdat/engdat_eval.h"

#include <functional>
#include <memory>

class QWidget;

namespace qx5 {

class TextViewer;

/// The text viewer in its ENGDAT mode: the readable evaluation of a package's message, and its files extracted
/// beside it, each under the last element of the name the package records.
class EngdatEvalViewer {
public:
    EngdatEvalViewer(std::unique_ptr<TEngdatEval> eval, QWidget* parent = nullptr);
    ~EngdatEvalViewer();

    TextViewer& Viewer() { return *viewer_; }

    /// Every file into the message's folder, under a free name, tar archives unpacked; "%d of %d files extracted".
    void ExtractAll();
    /// Asks for each file where it goes; a cancelled choice skips the file.
    void ExtractAllAs();

    /// Opens a file with the program the desktop has registered for it; false when none took it.
    using OpenWithRegistered = std::function<bool(const Path& file)>;
    void SetOpenWithRegistered(OpenWithRegistered open) { openWithRegistered_ = std::move(open); }

private:
    enum class AfterFailure { next, stop };

    void Extract(bool ask);
    /// Data that would not decompress: offered to another program as the recorded name + ".gz".
    AfterFailure DecompressionFailed(int index, const std::string& error);

    std::unique_ptr<TEngdatEval> eval_;
    std::unique_ptr<TextViewer> viewer_;
    OpenWithRegistered openWithRegistered_;
};

/// Evaluates the message file with its version detected, or, when that fails and the operator wishes, as a version
/// that the operator picks; shows the viewer modally. Nothing is shown when no evaluation came about.
void ExecuteENGDATEval(const Path& engdatFile, QWidget* parent = nullptr);

} // namespace qx5
