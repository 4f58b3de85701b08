From: Mary Major <mary@gate.example>
To: ann@office.example, bob@office.example
Cc: accounts@gate.example
Date: Tue, 8 Dec 2026 11:30:02 +0000
Message-ID: <20261208113002.7@gate.example>
Subject: Invoice 2026-117
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="=-=-=boundary-117"

--=-=-=boundary-117
Content-Type: text/plain; charset=us-ascii

Please find the invoice attached.

--=-=-=boundary-117
Content-Type: text/plain; name="invoice.txt"
Content-Transfer-Encoding: base64
Content-Disposition: attachment; filename="invoice.txt"

SW52b2ljZSAyMDI2LTExNwpEZXNrcyAgICAgICAgICAgIDIgeCAxNDAuMDAK
Q2hhaXJzICAgICAgICAgICA0IHggIDY1LjAwClRvdGFsICAgICAgICAgICAg
ICAgICA1NDAuMDAK

--=-=-=boundary-117--
