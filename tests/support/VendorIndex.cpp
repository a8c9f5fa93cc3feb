/*
 * Registers a GET route for the vendor index whose counters and settings live in a State captured
 * by shared_ptr, so the route can still use them on server threads. HoldNext, FailWith and
 * Requests change or read that State from the test.
 */
#include "support/VendorIndex.h"

namespace qzutest {

VendorIndex::VendorIndex(LocalServer& server, const std::string& index)
    : m_state(std::make_shared<State>()), m_server(server) {
    m_state->index = index;
    server.Routes().Get(kVendorIndexPath, [state = m_state, &server](const httplib::Request&,
                                                                     httplib::Response& res) {
        // Requests are numbered from 1 after the increment, e.g. HoldNext(2) after three requests
        // sets holdUpTo to 5, so requests 4 and 5 are held.
        if (++state->requests <= state->holdUpTo)
            server.Hold();
        if (int status = state->failStatus) {
            res.status = status;
            return;
        }
        res.set_content(state->index, "application/xml");
    });
}

void VendorIndex::HoldNext(int count) {
    m_state->holdUpTo = m_state->requests + count;
    m_server.Rearm();
}

void VendorIndex::FailWith(int status) {
    m_state->failStatus = status;
}

int VendorIndex::Requests() const {
    return m_state->requests;
}

} // namespace qzutest
