From: Joe Bloggs <joe@gate.example>
To: ann@office.example
Date: Tue, 8 Dec 2026 09:12:44 +0000
Message-ID: <20261208091244.1@gate.example>
Subject: Delivery schedule for January

Ann,

the January deliveries go out on the 4th and the 18th as usual.
Could you confirm the quantities by Friday?

Joe
