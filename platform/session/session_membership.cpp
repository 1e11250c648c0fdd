// Membership on the network thread: challenges and joins, the member list, departures, and host migration
// to the same successor on every member.
#include "platform/session/session_crypto.h"
#include "platform/session/session_runtime.h"

#include <algorithm>

namespace session::detail {

void Runtime::onConnect(ENetPeer* p, uint32_t data)
{
    keepUnreliablePackets(p);
    auto it = links.find(p);
    if (it != links.end()) {  // our own outgoing connection
        it->second.established = true;
        it->second.establishedAt = nowMs();
        if (it->second.kind == LinkKind::RejoinLink)
            sendMsg(p, wire::Rejoin{application, instance, localId, it->second.member, myToken});
        return;
    }
    // The connect value is the cookie the gate sent to this address (the request passed the gate with it).
    if (!gate.valid(p->address, data, nowMs()) || role == Role::Idle || role == Role::Connecting || instance.isNull()) {
        enet_peer_disconnect_now(p, kReasonRefused);
        return;
    }
    configurePeer(p);
    Link l;
    l.kind = LinkKind::Incoming;
    l.deadline = nowMs() + opt.timeoutMs;
    crypto::randomBytes(l.nonce.data(), l.nonce.size());
    links[p] = l;
    sendMsg(p, wire::Challenge{application, instance, l.nonce});
}

void Runtime::refuse(ENetPeer* p, int32_t res)
{
    sendMsg(p, wire::Refuse{res});
    dropLink(p, kReasonRefused, false);
}

size_t Runtime::reservedSlots() const
{
    size_t n = 0;
    for (auto& [p, l] : links)
        if (l.kind == LinkKind::AwaitingHandler) ++n;
    return n;
}

void Runtime::onPacket(ENetPeer* p, uint8_t channel, const uint8_t* bytes, size_t size)
{
    auto it = links.find(p);
    if (it == links.end()) return;
    Link& l = it->second;
    const bool reliable = channel == kReliableChannel;
    // Game messages, nearly all the traffic, take the short way: no Message built around them.
    if (size && bytes[0] == uint8_t(wire::Kind::Data) && l.kind == LinkKind::MemberLink) {
        wire::Data d;
        if (wire::decodeData(bytes, size, d) == wire::DecodeError::Ok) onData(l, d, reliable);
        return;
    }
    if (size && bytes[0] == uint8_t(wire::Kind::Relay) && l.kind == LinkKind::HostLink) {
        wire::Relay r;
        if (wire::decodeRelay(bytes, size, r) == wire::DecodeError::Ok) onRelay(p, r, reliable);
        return;
    }
    wire::Message msg;
    if (wire::decode(bytes, size, msg) != wire::DecodeError::Ok) return;
    if (!reliable && !std::holds_alternative<wire::Data>(msg) && !std::holds_alternative<wire::Relay>(msg) &&
        !std::holds_alternative<wire::RttTable>(msg))
        return;  // control traffic only travels reliably

    switch (l.kind) {
    case LinkKind::Incoming:
        if (auto* j = std::get_if<wire::Join>(&msg)) onJoin(p, l, *j);
        else if (auto* r = std::get_if<wire::Rejoin>(&msg)) onRejoin(p, *r);
        return;
    case LinkKind::MemberLink:
        if (auto* d = std::get_if<wire::Data>(&msg)) onData(l, *d, reliable);
        return;
    case LinkKind::HostLink:
    case LinkKind::RejoinLink:
        onFromHost(p, l, msg, reliable);
        return;
    default:
        return;
    }
}

void Runtime::onData(const Link& l, wire::Data& d, bool reliable)
{
    if (role == Role::Host && members.count(l.member))
        relay(l.member, d.target, reliable && (d.flags & send::Guaranteed), std::move(d.payload));
}

void Runtime::onRelay(ENetPeer* p, wire::Relay& r, bool reliable)
{
    if (role != Role::Member || p != hostPeer) return;
    if (r.sender == localId || !members.count(r.sender)) return;
    emitReceive(r.sender, std::move(r.payload), reliable);
}

void Runtime::onJoin(ENetPeer* p, Link& l, const wire::Join& j)
{
    if (role != Role::Host) return refuse(p, result::HostRejected);
    if (!(j.application == application)) return refuse(p, result::InvalidApplication);
    if (!j.instance.isNull() && !(j.instance == instance)) return refuse(p, result::HostRejected);
    if (passwordRequired && !crypto::digestsEqual(j.proof, crypto::joinProof(key, l.nonce, application, instance)))
        return refuse(p, result::InvalidPassword);
    if (maxPlayers && liveMembers() + reservedSlots() >= maxPlayers) return refuse(p, result::SessionFull);
    l.kind = LinkKind::AwaitingHandler;
    l.join = j;
    l.pendingId = nextPendingId++;
    l.deadline = nowMs() + 4ull * opt.timeoutMs;  // the handler may take a while
    uint32_t pendingId = l.pendingId;
    SessionEvent ev;
    ev.kind = EventKind::IndicateConnect;
    ev.name = j.name;
    emit(std::move(ev), [this, pendingId](SessionEvent& done) {
        int32_t res = done.result;
        auto reply = std::move(done.replyData);
        post([this, pendingId, res, reply = std::move(reply)]() mutable { acceptJoin(pendingId, res, std::move(reply)); });
    });
}

void Runtime::acceptJoin(uint32_t pendingId, int32_t res, std::vector<uint8_t> reply)
{
    auto it = std::find_if(links.begin(), links.end(), [&](auto& kv) {
        return kv.second.kind == LinkKind::AwaitingHandler && kv.second.pendingId == pendingId;
    });
    if (it == links.end()) return;  // the joiner went away meanwhile
    ENetPeer* p = it->first;
    Link& l = it->second;
    if (role != Role::Host) return refuse(p, result::HostRejected);
    if (res < 0) return refuse(p, result::HostRejected);
    if (maxPlayers && liveMembers() >= maxPlayers) return refuse(p, result::SessionFull);
    if (reply.size() > wire::kMaxReply) reply.resize(wire::kMaxReply);
    Member m;
    m.id = nextId++;
    m.name = l.join.name;
    m.ip = p->address.host;
    m.port = p->address.port;
    m.tokenHash = crypto::sha256(l.join.token.data(), l.join.token.size());
    m.peer = p;
    l.kind = LinkKind::MemberLink;
    l.member = m.id;
    members[m.id] = m;
    sendMsg(p, welcome(m.id, false, std::move(reply)));
    for (auto& [id, o] : members)
        if (o.peer && id != m.id && !o.awaitingRejoin) sendMsg(o.peer, wire::PlayerAdded{record(m)});
    publish();
    emitCreate(m);
}

wire::Welcome Runtime::welcome(PlayerId you, bool rejoin, std::vector<uint8_t> reply)
{
    wire::Welcome w;
    w.you = you;
    w.host = localId;
    w.nextId = nextId;
    w.rejoin = rejoin;
    w.sessionName = sessionName;
    w.maxPlayers = maxPlayers;
    w.passwordRequired = passwordRequired;
    w.migrateHost = migrateHost;
    w.applicationData = appData;
    w.reply = std::move(reply);
    for (auto& [id, m] : members) w.members.push_back(record(m));
    return w;
}

void Runtime::onRejoin(ENetPeer* p, const wire::Rejoin& r)
{
    // We left the session while this member was reaching us as the successor: to it we are as good as gone,
    // so it must move on to the next one, not take a refusal as the end of the session.
    if (role == Role::Idle) return dropLink(p, kReasonLeave, true);
    if (!(r.application == application) || !(r.instance == instance)) return refuse(p, result::HostRejected);
    // Only one of our members, with its token, is heard: a member the host let go (and told us of) is none, and
    // its word that the host is gone must not take us from a host we still have.
    const auto isMember = [&] {
        auto m = members.find(r.id);
        return m != members.end() && !m->second.local && r.id != hostId &&
               crypto::digestsEqual(m->second.tokenHash, crypto::sha256(r.token.data(), r.token.size()));
    };
    if (!isMember()) return refuse(p, result::HostRejected);
    // A member that noticed the loss of the host (or of the successor we are still trying to reach)
    // before us: when we are the one it picked, take over now.
    if ((role == Role::Member || role == Role::Migrating) && r.oldHost == hostId &&
        successorAfter(hostId) == localId) {
        PlayerId old = hostId;
        dropLink(hostPeer, kReasonLeave, true);
        hostPeer = nullptr;
        startMigration(old);
    }
    if (role != Role::Host || !isMember()) return refuse(p, result::HostRejected);
    auto m = members.find(r.id);
    if (m->second.peer && m->second.peer != p) dropLink(m->second.peer, kReasonLeave, true);
    m->second.peer = p;
    m->second.awaitingRejoin = false;
    m->second.ip = p->address.host;
    m->second.port = p->address.port;
    Link& l = links[p];
    l.kind = LinkKind::MemberLink;
    l.member = r.id;
    sendMsg(p, welcome(r.id, true, {}));
    publish();
}

PlayerId Runtime::successorAfter(PlayerId gone) const
{
    for (auto& [id, m] : members)
        if (id != gone) return id;
    return 0;
}

void Runtime::onFromHost(ENetPeer* p, Link& l, wire::Message& msg, bool reliable)
{
    if (auto* c = std::get_if<wire::Challenge>(&msg)) {
        if (role != Role::Connecting || l.kind != LinkKind::HostLink) return;
        l.challenged = true;
        wire::Join j;
        j.application = application;
        j.instance = connectInstance;
        j.proof = crypto::joinProof(crypto::sessionKey(connectPassword, c->instance), c->nonce, application,
                                    c->instance);
        j.token = myToken;
        j.name = localName;
        instance = c->instance;
        sendMsg(p, j);
        // Reached: the host's handler may now take a while to let us in.
        connectDeadline = nowMs() + 4ull * opt.timeoutMs;
        return;
    }
    if (auto* w = std::get_if<wire::Welcome>(&msg)) return onWelcome(p, l, *w);
    if (auto* r = std::get_if<wire::Refuse>(&msg)) {
        if (role == Role::Connecting) {
            dropLink(p, kReasonLeave, true);
            resetSession();
            emitConnectComplete(r->result);
        } else if (role == Role::Migrating && l.kind == LinkKind::RejoinLink) {
            dropLink(p, kReasonLeave, true);
            sessionLost(r->result);
        }
        return;
    }
    if (role != Role::Member || p != hostPeer) return;
    if (auto* a = std::get_if<wire::PlayerAdded>(&msg)) {
        // A welcome lists at most kMaxMembers: a host announcing more is not followed past that.
        if (members.count(a->member.id) || members.size() >= wire::kMaxMembers) return;
        Member m;
        m.id = a->member.id;
        m.name = a->member.name;
        m.ip = a->member.ip;
        m.port = a->member.port;
        m.tokenHash = a->member.tokenHash;
        members[m.id] = m;
        nextId = std::max(nextId, m.id + 1);
        publish();
        emitCreate(m);
    } else if (auto* r = std::get_if<wire::PlayerRemoved>(&msg)) {
        auto m = members.find(r->id);
        if (m == members.end() || r->id == hostId) return;
        if (m->second.local) {  // the host dropped us
            dropLink(hostPeer, kReasonLeave, true);
            sessionLost(result::ConnectionLost);
            return;
        }
        std::string name = m->second.name;
        members.erase(m);
        publish();
        emitDestroy(r->id, name);
    } else if (auto* d = std::get_if<wire::Relay>(&msg)) {
        onRelay(p, *d, reliable);
    } else if (auto* t = std::get_if<wire::RttTable>(&msg)) {
        for (auto& [id, ms] : t->entries) {
            auto m = members.find(id);
            if (m != members.end()) m->second.hostRtt = ms;
        }
    } else if (std::holds_alternative<wire::Terminate>(msg)) {
        links[p].kind = LinkKind::Closing;
        sessionLost(result::Ok);
    }
}

void Runtime::onWelcome(ENetPeer* p, Link& l, const wire::Welcome& w)
{
    bool fresh = role == Role::Connecting && l.kind == LinkKind::HostLink && !w.rejoin;
    bool back = role == Role::Migrating && l.kind == LinkKind::RejoinLink && w.rejoin && w.you == localId;
    if (!fresh && !back) return;
    auto self = std::find_if(w.members.begin(), w.members.end(), [&](auto& m) { return m.id == w.you; });
    if (self == w.members.end() || w.you == w.host ||
        std::none_of(w.members.begin(), w.members.end(), [&](auto& m) { return m.id == w.host; })) {
        // A welcome that does not list us and a distinct host is not one we can act on (taking ourselves
        // for the host would lose the local member when that "host" goes away).
        return;
    }
    sessionName = w.sessionName;
    maxPlayers = w.maxPlayers;
    passwordRequired = w.passwordRequired;
    migrateHost = w.migrateHost;
    appData = w.applicationData;
    hostId = w.host;
    hostPeer = p;
    l.kind = LinkKind::HostLink;
    role = Role::Member;
    PlayerId maxSeen = 0;
    if (fresh) {
        localId = w.you;
        key = crypto::sessionKey(connectPassword, instance);
        members.clear();
        for (auto& r : w.members) {
            Member m;
            m.id = r.id;
            m.name = r.name;
            m.ip = r.ip;
            m.port = r.port;
            m.tokenHash = r.tokenHash;
            m.local = r.id == localId;
            members[m.id] = m;
        }
        // The host knows itself only as a listening port; its address is the one we reached.
        members[hostId].ip = p->address.host;
        members[hostId].port = p->address.port;
        for (auto& [id, m] : members) maxSeen = std::max(maxSeen, id);
        nextId = std::max(w.nextId, maxSeen + 1);
        // A create-player handler may read peer info, the local id or send: it must see the joined state.
        publish();
        for (auto& [id, m] : members) emitCreate(m);
        emitConnectComplete(result::Ok, w.reply);
        return;
    }
    // Back in after a migration: align our member list with the new host's.
    std::map<PlayerId, const wire::MemberRecord*> theirs;
    for (auto& r : w.members) theirs[r.id] = &r;
    std::vector<std::pair<PlayerId, std::string>> gone;
    std::vector<Member> added;
    for (auto it = members.begin(); it != members.end();) {
        if (!theirs.count(it->first) && !it->second.local) {
            gone.emplace_back(it->first, it->second.name);
            it = members.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [id, r] : theirs) {
        if (members.count(id)) {
            members[id].ip = r->ip;
            members[id].port = r->port;
            continue;
        }
        Member m;
        m.id = id;
        m.name = r->name;
        m.ip = r->ip;
        m.port = r->port;
        m.tokenHash = r->tokenHash;
        members[id] = m;
        added.push_back(m);
    }
    members[hostId].ip = p->address.host;
    members[hostId].port = p->address.port;
    nextId = std::max(nextId, w.nextId);
    // Published before the events, as on every other path, so their handlers see the new membership.
    publish();
    for (auto& [id, name] : gone) emitDestroy(id, name);
    for (auto& m : added) emitCreate(m);
    auto queued = std::move(pendingSends);
    pendingSends.clear();
    for (auto& d : queued) sendMsg(hostPeer, d);
}

void Runtime::onDisconnect(ENetPeer* p, uint32_t reason)
{
    auto it = links.find(p);
    if (it == links.end()) return;
    Link l = it->second;
    links.erase(it);
    switch (l.kind) {
    case LinkKind::MemberLink:
        if (role == Role::Host) removeMember(l.member);
        return;
    case LinkKind::HostLink:
        if (p != hostPeer) return;
        hostPeer = nullptr;
        // A request dropped before the host let it in (nothing of ours was refused yet): asked again.
        if (role == Role::Connecting && !l.established && nowMs() <= connectDeadline) {
            nextConnectTry = std::min(nextConnectTry, nowMs() + kConnectRetryMs);
            return;
        }
        if (role == Role::Connecting) {
            resetSession();
            emitConnectComplete(l.established ? result::HostRejected : result::NoResponse);
        } else if (role == Role::Member) {
            if (reason == kReasonTerminate) sessionLost(result::Ok);
            else startMigration(hostId);
        }
        return;
    case LinkKind::RejoinLink:
        if (role == Role::Migrating && p == hostPeer) {
            hostPeer = nullptr;
            startMigration(hostId);  // the successor we were reaching is gone too
        }
        return;
    default:
        return;
    }
}

void Runtime::removeMember(PlayerId id)
{
    auto m = members.find(id);
    if (m == members.end() || m->second.local) return;
    std::string name = m->second.name;
    members.erase(m);
    for (auto& [oid, o] : members)
        if (o.peer && !o.awaitingRejoin) sendMsg(o.peer, wire::PlayerRemoved{id});
    publish();
    emitDestroy(id, name);
}

void Runtime::startMigration(PlayerId gone)
{
    auto g = members.find(gone);
    std::string goneName = g != members.end() ? g->second.name : std::string();
    if (g != members.end()) members.erase(g);
    PlayerId next = successorAfter(0);
    if (!migrateHost || next == 0) {
        emitDestroy(gone, goneName);
        sessionLost(result::ConnectionLost);
        return;
    }
    hostId = next;
    ENetPeer* p = nullptr;
    if (next == localId) {
        role = Role::Host;
        uint64_t deadline = nowMs() + 2ull * opt.timeoutMs;
        for (auto& [id, m] : members) {
            nextId = std::max(nextId, id + 1);
            if (m.local) continue;
            m.peer = nullptr;
            m.awaitingRejoin = true;
            m.rejoinDeadline = deadline;
        }
    } else {
        Member& s = members[next];
        ENetAddress a{};
        a.host = s.ip;
        a.port = s.port;
        p = enet_host_connect(enet, &a, 2, wire::kConnectMagic);
        if (!p) {
            emitDestroy(gone, goneName);
            sessionLost(result::ConnectionLost);
            return;
        }
        configurePeer(p);
        Link l;
        l.kind = LinkKind::RejoinLink;
        l.member = gone;
        l.deadline = nowMs() + opt.timeoutMs;
        links[p] = l;
        hostPeer = p;
        role = Role::Migrating;
    }
    publish();  // queries already tell the new host when the handler hears of it
    SessionEvent ev;
    ev.kind = EventKind::HostMigrate;
    ev.player = next;
    emit(std::move(ev));
    emitDestroy(gone, goneName);
    if (role == Role::Host) {
        auto queued = std::move(pendingSends);
        pendingSends.clear();
        for (auto& d : queued) relay(localId, d.target, true, std::move(d.payload));
    }
}

void Runtime::sessionLost(int32_t res)
{
    if (hostPeer && links.count(hostPeer)) dropLink(hostPeer, kReasonLeave, false);
    endSession(true, res);
}

} // namespace session::detail
