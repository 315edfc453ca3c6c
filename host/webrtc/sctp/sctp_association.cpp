#include "webrtc/sctp/sctp_association.h"

#include "webrtc/sctp/sctp_core.h"

namespace host::webrtc {

Result<std::unique_ptr<sctpAssociation>> sctpAssociation::start(std::uint16_t localPort, std::uint16_t remotePort,
                                                                std::function<void(std::string_view)> sendPacket,
                                                                events ev) {
  if (auto err = usrsctpReady()) return fail<std::unique_ptr<sctpAssociation>>(err);
  auto core = std::make_shared<sctpCore>(std::move(sendPacket), std::move(ev));
  if (auto err = core->open(localPort, remotePort)) {
    core->close();
    return fail<std::unique_ptr<sctpAssociation>>(err);
  }
  return {std::unique_ptr<sctpAssociation>(new sctpAssociation(std::move(core))), {}};
}

sctpAssociation::sctpAssociation(std::shared_ptr<sctpCore> core) : core_(std::move(core)) {}
sctpAssociation::~sctpAssociation() { close(); }

void sctpAssociation::onPacket(std::string_view packet) { core_->onPacket(packet); }
Error sctpAssociation::send(std::uint16_t stream, std::string_view data, bool binary) {
  return core_->send(stream, data, binary);
}
Error sctpAssociation::openChannel(std::uint16_t stream, std::string_view label) {
  return core_->openChannel(stream, label);
}
Error sctpAssociation::closeChannel(std::uint16_t stream) { return core_->closeChannel(stream); }
void sctpAssociation::shutdown() { core_->shutdown(); }
bool sctpAssociation::connected() const { return core_->connected(); }
void sctpAssociation::close() { core_->close(); }

}  // namespace host::webrtc
