// Stand-ins of the page functions the host calls; each records its call.
var calls = [];
var loadedFrames = [];
window.addEventListener("message", function (e) { loadedFrames.push(String(e.data)); });
function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))); }
function toggleBox(id, state) {
  record("toggleBox", arguments);
  var e = document.getElementById(id);
  if (e) e.style.visibility = (state == "0" || state === 0) ? "collapse" : "visible";
}
function showProgressBar(id, value) {
  record("showProgressBar", arguments);
  var e = document.getElementById(id);
  if (e && getComputedStyle(e).visibility == "visible") e.setAttribute("width", value);
}
function HideAllLayers() { record("HideAllLayers", arguments); }
function SetTargetDrivesScroll() { record("SetTargetDrivesScroll", arguments); }
function SwitchFwUpdateTab(method) { record("SwitchFwUpdateTab", arguments); }
function echo() { record("echo", arguments); }
