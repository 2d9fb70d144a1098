/*
 * Registers the VDA message classes under their type numbers, all with the same identifying
 * function. Seven numbers share the general TMessageVDA, while the others have classes of their
 * own. TVDAPrefs is added to the services before any type is registered.
 */
#include "edi/messages/vda/register_vda_types.h"

#include "edi/messages/labels/manjis.h"
#include "edi/messages/labels/vda4902.h"
#include "edi/messages/labels/vda4922.h"
#include "edi/messages/vda/vda4905.h"
#include "edi/messages/vda/vda4906.h"
#include "edi/messages/vda/vda4907.h"
#include "edi/messages/vda/vda4908.h"
#include "edi/messages/vda/vda4912.h"
#include "edi/messages/vda/vda4913.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/vda/vda_records.h"

namespace qx5 {
namespace {

// The class is passed on as MessageTypeClassOf, so a new type needs only one more call here.
// Without a place it becomes the main class of its number.
template <typename Type>
void Register(std::string_view typeID, ClassPlace place = ClassPlace::mainClass) {
    MsgTypList().RegisterMsg(MessageTypeClassOf<Type>, typeID, kClassVda, IdentifyVDAMsgTypes, place);
}

} // namespace

void RegisterVdaTypes(Services& services) {
    services.Add<TVDAPrefs>();
    for (const char* typeID : {"4915", "4916", "4920", "4921", "4927", "6111", "6311"})
        Register<TMessageVDA>(typeID);
    Register<TMessage4905>("4905");
    Register<TMessage4906>("4906");
    Register<TMessage4908>("4908");
    Register<TMessage4908_ProtocolPrint>("4908", ClassPlace::append);
    // Several classes can stand under one number; those besides the main one are given
    // ClassPlace::append.
    Register<TMessage4912>("4913", ClassPlace::append);
    Register<TMessage4913>("4913");
    Register<TMessage4913_ProtocolPrint>("4913", ClassPlace::append);
    Register<TMessage4902>("4913", ClassPlace::append);
    Register<TMessage4922>("4913", ClassPlace::append);
    Register<TMessage4913_MANJIS>("4913", ClassPlace::append);
    Register<TMessage4907>("4907");
}

} // namespace qx5
