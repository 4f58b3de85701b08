#! rnews 215
Path: gate!news
From: editor@gate.example
Newsgroups: local.announce
Subject: Office closed on the 24th
Message-ID: <n1@gate.example>
Date: Tue, 8 Dec 2026 08:00:00 +0000
Lines: 1

The office is closed on the 24th.
