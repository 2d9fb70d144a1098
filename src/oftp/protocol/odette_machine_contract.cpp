#include "oftp/protocol/odette_machine.h"

// How the machine takes a typed request into its state, and tells what a step came to as a typed indication.

namespace qx5 {

using namespace oftp;

Indication OdetteObj::Handle(Request request) {
    Indication told = Tell(Run(Take(request)));
    // A block to send that no state took goes back to the pool.
    currData_.Reset();
    return told;
}

OdetteObj::UserIn OdetteObj::Take(Request& request) {
    struct Taker {
        OdetteObj& m;
        UserIn operator()(const Poll&) const { return UserIn::f_none; }
        UserIn operator()(const ConnectResponse& rs) const {
            m.ownPassword_ = rs.ownPassword;
            m.terms_ = rs.terms;
            if (rs.bufferSize)
                m.bufSize_ = *rs.bufferSize;
            if (rs.credit)
                m.window_ = *rs.credit;
            m.receiveOnly_ = rs.receiveOnly;
            return UserIn::f_connect_rs;
        }
        UserIn operator()(const ReleaseRequest& rq) const {
            m.end_.reasonCode = rq.reasonCode;
            m.end_.description = rq.description;
            if (rq.reason)
                m.end_.reason = *rq.reason;
            return UserIn::f_release_rq;
        }
        UserIn operator()(const StartFileRequest& rq) const {
            m.offer_ = rq.offer;
            m.fileEnd_ = {};
            return UserIn::f_start_file_rq;
        }
        UserIn operator()(const StartFileResponse& rs) const {
            m.TakeAnswer(rs.answer);
            m.offer_.restartPos = rs.answer.restartPos;
            m.startFile_ = rs.answer.accepted;
            m.answerRetry_ = rs.answer.refusal.retry;
            return UserIn::f_start_file_rs;
        }
        UserIn operator()(const CreditRequest&) const { return UserIn::f_set_credit_rq; }
        UserIn operator()(DataRequest& rq) const {
            m.currData_ = std::move(rq.block);
            m.currDataSize_ = rq.size;
            return UserIn::f_data_rq;
        }
        UserIn operator()(const CloseFileRequest& rq) const {
            m.fileEnd_ = rq.end;
            return UserIn::f_close_file_rq;
        }
        UserIn operator()(const CloseFileResponse& rs) const {
            m.TakeAnswer(rs.answer);
            m.transferSuccess_ = rs.answer.accepted;
            m.cdRequired_ = rs.changeDirection;
            return UserIn::f_close_file_rs;
        }
        UserIn operator()(const ChangeDirectionRequest&) const { return UserIn::f_cd_rq; }
        UserIn operator()(const ReceiptRequest& rq) const {
            m.receipt_ = rq.receipt;
            m.signReceipt_ = rq.sign;
            if (rq.receipt.negative) {
                m.end_.reasonCode = rq.receipt.reasonCode;
                m.end_.description = rq.receipt.description;
            }
            return rq.receipt.negative ? UserIn::f_nerp_rq : UserIn::f_eerp_rq;
        }
    };
    return std::visit(Taker{*this}, request);
}

void OdetteObj::TakeAnswer(const FileAnswer& answer) {
    end_.reasonCode = answer.refusal.reasonCode;
    end_.description = answer.refusal.description;
}

Indication OdetteObj::Tell(UserOut out) {
    switch (out) {
    case UserOut::f_connect_ind: return ConnectIndication{proposal_};
    case UserOut::f_connect_cf: return ConnectConfirm{};
    case UserOut::f_abort_ind: return AbortIndication{end_};
    case UserOut::f_start_file_ind: return StartFileIndication{offer_};
    case UserOut::f_start_file_cf:
        return StartFileConfirm{
            {startFile_, offer_.restartPos,
             startFile_ ? FileRefusal{} : FileRefusal{end_.reasonCode, answerRetry_, end_.description}}};
    case UserOut::f_data_ind: {
        currDataSize_ = 0;
        return DataIndication{std::move(currData_), creditRequired_};
    }
    case UserOut::f_close_file_ind: return CloseFileIndication{fileEnd_};
    case UserOut::f_close_file_cf:
        return CloseFileConfirm{
            {transferSuccess_, 0,
             transferSuccess_ ? FileRefusal{} : FileRefusal{end_.reasonCode, false, end_.description}},
            cdRequired_};
    case UserOut::f_eerp_ind:
    case UserOut::f_nerp_ind: return ReceiptIndication{receipt_};
    case UserOut::f_cd_ind: return ChangeDirectionIndication{};
    case UserOut::f_ready: return Ready{};
    case UserOut::f_receipt_sent: return ReceiptSent{std::exchange(signingFailed_, false)};
    default: return Busy{};
    }
}

} // namespace qx5
