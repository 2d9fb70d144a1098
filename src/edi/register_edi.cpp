/*
 * Fills the service container and then lets each syntax register itself. The lists have to be in
 * the container first, because a registration such as RegisterVda reaches for MsgClassList() at
 * once. The order of the syntax calls matters as well: moving one changes which syntax gets to
 * judge a piece of data first.
 */
#include "edi/register_edi.h"

#include "edi/convert/script_host.h"
#include "edi/edifact/register_edifact.h"
#include "edi/flatfile/register_flatfile.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/register_vda_types.h"
#include "edi/model/data_view.h"
#include "edi/model/definition_files.h"
#include "edi/model/dict/dictionary_list.h"
#include "edi/model/msg_class_list.h"
#include "edi/vda/register_vda.h"
#include "edi/x12/register_x12.h"
#include "edi/xml/register_xml.h"
#include "platform/main_loop.h"

namespace qx5 {

void RegisterEdi(Services& services) {
    services.Add<DefinitionFiles>();
    services.Add<TDictionaryList>();
    services.Add<TDataViewList>();
    services.Add<TMsgClassList>();
    services.Add<TMessageTypeList>();
    services.Add<ScriptHost>(MainThread().QuitToken(), std::chrono::seconds(5));

    // Data is offered to the syntaxes in this order: EDIFACT, X12, flat files, VDA, XML.
    RegisterEdifact();
    RegisterX12();
    RegisterFlatFile();
    RegisterVda();
    RegisterVdaTypes(services);
    RegisterXml();
}

} // namespace qx5
