#include "common/oplog/sys_watch.h"
#include "packages/package.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

TElementField& TPackageElement::AddField(TElementFieldValueType valType, std::string name, TElementFieldType type) {
    if (TElementField* existing = GetFieldByName(name))
        return *existing;
    return *fields_.emplace_back(std::make_unique<TElementField>(valType, type, std::move(name)));
}

void TPackageElement::RemoveField(std::string_view name) {
    std::erase_if(fields_, [&](const auto& field) { return field->Name() == name; });
}

void TPackageElement::ChangeFieldType(std::string_view name, TElementFieldType type) {
    if (TElementField* field = GetFieldByName(name))
        field->SetType(type);
}

TElementField* TPackageElement::GetFieldByName(std::string_view name) {
    const auto found = std::ranges::find_if(fields_, [&](const auto& field) { return field->Name() == name; });
    return found == fields_.end() ? nullptr : found->get();
}

TPackageElement& TPackageElement::AddSubElement(ElementPtr element) {
    return *subElements_.emplace_back(std::move(element));
}

ElementPtr TPackageElement::RemoveSubElement(const TPackageElement& element) {
    const auto found = std::ranges::find_if(subElements_, [&](const auto& sub) { return sub.get() == &element; });
    if (found == subElements_.end())
        return nullptr;
    ElementPtr taken = std::move(*found);
    subElements_.erase(found);
    return taken;
}

void TPackageElement::DoUpdateFieldValue(int fieldIndex) {
    if (OnUpdateFieldValue)
        OnUpdateFieldValue(*this, fieldIndex);
}

void TPackageElement::DoUpdateFieldValue(std::string_view fieldName) {
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (GetFields(i).Name() == fieldName)
            return DoUpdateFieldValue(i);
    }
}

void TPackageElement::DoUpdateSubElements() {
    if (OnUpdateSubElements)
        OnUpdateSubElements(*this);
}

void TPackageElement::InitDefaults() {
    for (const auto& sub : subElements_)
        sub->InitDefaults();
    DoInitDefaults();
}

void TPackageElement::AfterLoaded() {
    for (const auto& sub : subElements_)
        sub->AfterLoaded();
    DoAfterLoaded();
}

bool TPackageElement::PrepareSave() {
    return std::ranges::all_of(subElements_, [](const auto& sub) { return sub->PrepareSave(); }) && DoPrepareSave();
}

bool TPackageElement::Execute(bool silent) {
    return std::ranges::all_of(subElements_, [&](const auto& sub) { return sub->Execute(silent); }) &&
           DoExecute(silent);
}

void MergeValidation(TValidateResult& result, const TValidateResult& next, const std::string* notInstalledName) {
    using enum TValidateResultValue;
    if (result.Value == vrInstalled && next.Value != vrInstalled) {
        result = next;
    } else if (result.Value == vrConflict && next.Value == vrNotInstalled) {
        result.Value = vrNotInstalled;
        if (notInstalledName)
            result.Reason = Format(TrCommon("\"%s\" not installed."), *notInstalledName);
    }
}

TValidateResult TPackageElement::Validate() {
    TValidateResult result;
    for (const auto& sub : subElements_) {
        if (result.Value == TValidateResultValue::vrNotInstalled)
            break;
        MergeValidation(result, sub->Validate(), &sub->Name());
    }
    if (result.Value != TValidateResultValue::vrNotInstalled)
        MergeValidation(result, DoValidate(), nullptr);
    return result;
}

void TPackageElement::FromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin,
                              const ElementFactory& kinds, InlineStreams* inlined) {
    for (const auto& field : fields_) {
        if (!field->IsStored())
            continue;
        if (const XmlNode child = node.Child(field->GetTag()))
            field->FromXML(child, packageGuid, origin, inlined);
    }
    for (const XmlNode& child : node.Child("subelements").Elements()) {
        ElementPtr sub = kinds(child.Name());
        if (!sub) {
            SysWatch().Warning(Format(TrCommon("Unknown subelement \"%s\". Element skipped."), child.Name()));
            continue;
        }
        sub->FromXML(child, packageGuid, origin, kinds, inlined);
        sub->AfterLoaded();
        AddSubElement(std::move(sub));
    }
}

void TPackageElement::ToXML(TPackage& package, const XmlNode& parent, PackageFlavour flavour) {
    const XmlNode node = parent.AppendElement(GetTag());
    for (const auto& field : fields_) {
        if (field->IsStored())
            field->ToXML(package, node, flavour);
    }
    if (subElements_.empty())
        return;
    const XmlNode subs = node.AppendElement("subelements");
    for (const auto& sub : subElements_)
        sub->ToXML(package, subs, flavour);
}

} // namespace qx5
