// The status page: fetches status.json (beside this page, so the address's key is never written
// here) every 500 ms and fills the fields. Text only (textContent): nothing received is ever taken
// for markup.
"use strict";

const intervalMs = 500;
let failures = 0;

function $(id) { return document.getElementById(id); }
function setText(id, text) { const e = $(id); if (e.textContent !== text) e.textContent = text; }

function two(n) { return String(n).padStart(2, "0"); }
function clock(iso) { const d = new Date(iso); return two(d.getHours()) + ":" + two(d.getMinutes()); }
// H:M:S as the window shows the job time (not padded).
function hms(t) { return Math.floor(t / 3600) + ":" + Math.floor((t % 3600) / 60) + ":" + (t % 60); }
function ago(seconds) {
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return minutes === 1 ? "a minute ago" : minutes + " minutes ago";
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours === 1 ? "an hour ago" : hours + " hours ago";
  const days = Math.floor(hours / 24);
  return days === 1 ? "a day ago" : days + " days ago";
}
function remaining(t) {
  if (t === null || t === undefined) return "";
  const m = Math.floor(t / 60), s = t % 60;
  return m > 0 ? m + " min " + s + " s left" : s + " s left";
}

function show(s) {
  setText("machine", s.machineName || "\u00a0");
  setText("identity", s.identity ? [s.identity.serial, s.identity.software].filter(Boolean).join(" \u00b7 ") : "");
  const link = { off: "Not connected", connecting: "Connecting", connected: "Connected" }[s.link.state]
    || ("Connection lost" + (s.link.since ? " since " + clock(s.link.since) : ""));
  setText("link", link);
  setText("state", s.machining ? "Machining" : "Stopped");
  setText("status", s.statusLine.text);
  $("status").style.color = s.statusLine.colour;
  $("status").classList.toggle("blink", s.statusLine.blinks);
  setText("progress", s.job.progress + "%");
  setText("jobs", String(s.job.count));
  setText("jobtime", hms(s.job.timeSeconds));
  $("transfer").hidden = !s.transfer;
  if (s.transfer) {
    setText("transfer-file", s.transfer.file);
    setText("transfer-percent", s.transfer.percent + "%");
    setText("transfer-left", remaining(s.transfer.remainingSeconds));
  }
  let outcome = "";
  if (s.lastOutcome) {
    const o = s.lastOutcome;
    const when = o.at && s.now ? " " + ago(Math.max(0, (Date.parse(s.now) - Date.parse(o.at)) / 1000)) : "";
    if (o.outcome === "sent") outcome = "File sent" + when + ": " + o.file;
    else outcome = o.message || ("Transfer " + o.outcome + when + ": " + o.file);
  }
  setText("outcome", outcome);
}

async function poll() {
  try {
    const response = await fetch("status.json", { cache: "no-store" });
    if (!response.ok) throw new Error(String(response.status));
    const s = await response.json();
    if (s.version === 1) show(s);
    failures = 0;
  } catch (e) {
    failures += 1;
  }
  $("stale").hidden = failures < 4;
  setTimeout(poll, intervalMs);
}

poll();
