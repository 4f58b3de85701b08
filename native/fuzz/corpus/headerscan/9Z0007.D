From: Sam Smith <sam@gate.example>
Date: Tue, 8 Dec 2026 12:01:00 +0000
Subject: Lunch on Thursday?

Bob, lunch on Thursday at the usual place?
