/*
 * Runs webrtcbin's asynchronous offer and answer steps as blocking calls. Each step goes through
 * runStep, which emits the signal with a promise, waits, and turns a missing reply or an error in
 * it into an Error. The remote offer has to be set before createAndSetAnswer, and the local
 * description can be read after that.
 */
#include "webrtc/gst/answer_steps.h"

#include <gst/webrtc/webrtc.h>

#include "webrtc/gst/sdp_text.h"

namespace host::webrtc::gst {

namespace {

// Emits a promise-taking signal and waits for the reply. The reply (owned by the promise) is handed to
// `use` while the promise lives.
template <class Use>
Error runStep(GstElement* webrtc, const char* signal, gpointer arg, const char* what, Use use) {
  GstPromise* promise = gst_promise_new();
  if (arg)
    g_signal_emit_by_name(webrtc, signal, arg, promise);
  else
    g_signal_emit_by_name(webrtc, signal, nullptr, promise);
  Error err;
  // An interrupted or expired promise carries no usable reply, so only REPLIED goes on.
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
    err = Error(std::string(what) + "沒有完成");
  } else {
    const GstStructure* reply = gst_promise_get_reply(promise);
    // A replied promise can still mean failure: the reply then carries an "error" field, read as a
    // copy that is freed here.
    GError* gerr = nullptr;
    if (reply && gst_structure_has_field(reply, "error"))
      gst_structure_get(reply, "error", G_TYPE_ERROR, &gerr, nullptr);
    if (gerr) {
      err = Error(std::string(what) + "失敗: " + gerr->message);
      g_error_free(gerr);
    } else {
      err = use(reply);
    }
  }
  gst_promise_unref(promise);
  return err;
}

// For steps whose success brings no value to extract.
Error noReply(const GstStructure*) { return Error(); }

}  // namespace

Error setRemoteOffer(GstElement* webrtc, const std::string& offerSdp) {
  sdpMessage sdp = parseSdp(offerSdp);
  if (!sdp) return Error("提議不是 SDP");
  // The description takes the message.
  GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp.release());
  Error err = runStep(webrtc, "set-remote-description", offer, "設定對方提議", noReply);
  gst_webrtc_session_description_free(offer);
  return err;
}

Error createAndSetAnswer(GstElement* webrtc) {
  GstWebRTCSessionDescription* answer = nullptr;
  Error err = runStep(webrtc, "create-answer", nullptr, "產生回答", [&answer](const GstStructure* reply) {
    // This fetches a copy of the boxed description, so answer outlives the promise and is freed
    // below.
    if (reply) gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    return answer ? Error() : Error("產生回答失敗");
  });
  if (err) return err;
  err = runStep(webrtc, "set-local-description", answer, "設定本地回答", noReply);
  gst_webrtc_session_description_free(answer);
  return err;
}

std::string localDescriptionText(GstElement* webrtc) {
  GstWebRTCSessionDescription* local = nullptr;
  // The property read returns an owned copy, or null while no local description is set.
  g_object_get(webrtc, "local-description", &local, nullptr);
  if (!local) return "";
  gchar* text = gst_sdp_message_as_text(local->sdp);
  std::string out = text ? text : "";
  g_free(text);
  gst_webrtc_session_description_free(local);
  return out;
}

}  // namespace host::webrtc::gst
