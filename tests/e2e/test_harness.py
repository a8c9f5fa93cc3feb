"""The harness's local server as the program's network stack meets it: a machine made with its
fields accepts them, and a TLS client that trusts only the machine's authority reaches the
server under the vendor's name through the hosts entry."""

import os
import shutil
import subprocess
import tempfile
import unittest

from qzu_e2e import LocalServer, Machine


class LocalServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qzu-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.root = os.path.join(self.folder, "site")
        os.makedirs(os.path.join(self.root, "Update"))
        with open(os.path.join(self.root, "Update", "lista_devices.xml"), "w") as f:
            f.write("<devices/>")

    def fetch(self, server, machine, path):
        """Fetches `path` as a client of `machine` would: its hosts entry, its authority."""
        network = machine.profile()["network"]
        address = network["hosts"][next(iter(network["hosts"]))]
        port = 443 if server.https else 80
        command = ["curl", "-sS", "--max-time", "20",
                   "--connect-to", f"{server.host_name}:{port}:{address}", server.url(path)]
        if server.https:
            command[1:1] = ["--cacert", os.path.join(machine.folder, network["trusted_ca"]),
                            "--capath", "/nonexistent"]
        return subprocess.run(command, capture_output=True, text=True, timeout=30)

    def test_https_server_is_trusted_through_the_machine_fields_only(self):
        server = LocalServer(self.root)
        self.addCleanup(server.close)
        machine = Machine(os.path.join(self.folder, "machine"), server.machine_fields(),
                          server.machine_files())
        self.assertIn("trusted_ca", machine.profile()["network"])
        self.assertIn("Qelvari QX500 256GB", machine.show(), "the default drives stay")
        fetched = self.fetch(server, machine, "/Update/lista_devices.xml")
        self.assertEqual(fetched.returncode, 0, fetched.stderr)
        self.assertEqual(fetched.stdout, "<devices/>")
        self.assertEqual(server.requests, ["/Update/lista_devices.xml"])
        # The system's own authorities do not vouch for the test server.
        plain = subprocess.run(["curl", "-sS", "--max-time", "20", "--connect-to",
                                f"{server.host_name}:443:127.0.0.1:{server.port}",
                                server.url("/")], capture_output=True, text=True, timeout=30)
        self.assertNotEqual(plain.returncode, 0)

    def test_http_server_needs_no_authority(self):
        server = LocalServer(self.root, https=False)
        self.addCleanup(server.close)
        machine = Machine(os.path.join(self.folder, "machine"), server.machine_fields())
        self.assertNotIn("trusted_ca", machine.profile()["network"])
        fetched = self.fetch(server, machine, "/Update/lista_devices.xml")
        self.assertEqual(fetched.stdout, "<devices/>", fetched.stderr)


if __name__ == "__main__":
    unittest.main()
