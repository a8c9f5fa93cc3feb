// Page functions the host calls by name, with text arguments, and those the generated HTML calls.
// The host writes layers by inner HTML and switches them by their visibility only.

var firstContentLoaded = false;

// Update-method tabs and their panels, in method order; methods 1/2 and 3/4 share a tab.
var fwUpdateTabs = [
    { tab: "DirectUpdateTab", panel: "FwDirectUpdate" },
    { tab: "MediaLessUpdateTab", panel: "FwMediaLessUpdate" },
    { tab: "UsbDriveTab", panel: "FwUsbDrive" },
    { tab: "CdDiskTab", panel: "FwCdDisk" },
    { tab: "ManualUpdateTab", panel: "FwManualUpdate" }
];
var fwUpdateTabOfMethod = { "0": 0, "1": 1, "2": 1, "3": 2, "4": 2, "5": 3, "6": 4 };

function isHideState(state) {
    return String(state) === "0";
}

function toggleBox(id, state) {
    var element = document.getElementById(id);
    if (!element) {
        return;
    }
    if (isHideState(state)) {
        element.style.visibility = "collapse";
        hideProgressbar();
        return;
    }
    // A part of the message box (the progress bar a transfer moves on after the box's Cancel)
    // shows only with the box.
    if (id !== "MessageLayer" && insideClosedMessage(element)) {
        return;
    }
    element.style.visibility = "visible";
    if (id === "ContentsLayer" && !firstContentLoaded) {
        $(".deviceBackLayer").css("visibility", "visible");
        firstContentLoaded = true;
    }
    if (id === "MessageLayer") {
        focusMessage();
    }
}

function insideClosedMessage(element) {
    var layer = document.getElementById("MessageLayer");
    return !!layer && layer.contains(element) && openMessage() === null;
}

// The message box while it is shown with something in it; null otherwise.
function openMessage() {
    var layer = document.getElementById("MessageLayer");
    if (!layer || layer.style.visibility !== "visible" || layer.innerText.trim() === "") {
        return null;
    }
    return layer;
}

function messageControls(layer) {
    return Array.prototype.filter.call(layer.querySelectorAll("a[href], input, button"),
        function (control) {
            return control.getClientRects().length > 0 &&
                window.getComputedStyle(control).visibility === "visible";
        });
}

// An open message keeps the keyboard: the focus starts on its primary (green) button, or its
// only one, and leaves the controls behind it.
function focusMessage() {
    var layer = openMessage();
    if (!layer) {
        return;
    }
    var controls = messageControls(layer);
    var primary = controls.filter(function (control) {
        return control.classList.contains("flatButtonG");
    })[0] || controls[0];
    if (primary) {
        primary.focus();
    } else if (document.activeElement) {
        document.activeElement.blur();
    }
}

// Tab and Shift+Tab go round the open message's controls; Enter presses only one of them.
function keepKeysInMessage(layer, event) {
    var controls = messageControls(layer);
    var at = controls.indexOf(document.activeElement);
    if (event.key === "Enter") {
        return at >= 0;
    }
    if (at < 0) {
        focusMessage();
    } else {
        controls[(at + (event.shiftKey ? controls.length - 1 : 1)) % controls.length].focus();
    }
    return false;
}

function toggleBox2(id, state) {
    var element = document.getElementById(id);
    if (element) {
        element.style.visibility = isHideState(state) ? "hidden" : "visible";
    }
}

function hideProgressbar() {
    $("[class*='ProgressLayer']").css("visibility", "collapse");
}

function showProgressBar(id, value) {
    var element = document.getElementById(id);
    if (element && window.getComputedStyle(element).visibility === "visible") {
        element.setAttribute("width", value);
    }
}

function HideAllLayers(ignored) {
    var layers = ["MessageLayer", "TitleLayer", "ButtonsLayer", "RebootMessageLayer", "HomeLayer",
                  "ContentsLayer", "CultureLayer", "ReportProgressLayer"];
    for (var i = 0; i < layers.length; i++) {
        toggleBox(layers[i], 0);
    }
    disableKeydown();
}

function SetTargetDrivesScroll() {
    var list = $(".targetDrivesScroll").first();
    if (list.length) {
        list.css("overflow-y", list.height() >= 260 ? "scroll" : "hidden");
    }
}

function SwitchFwUpdateTab(method) {
    var key = String(method);
    var selected = fwUpdateTabOfMethod.hasOwnProperty(key) ? fwUpdateTabOfMethod[key] : -1;
    for (var i = 0; i < fwUpdateTabs.length; i++) {
        var isSelected = i === selected;
        $("#" + fwUpdateTabs[i].tab)
            .removeClass("buttonTabs buttonTabsSelected")
            .addClass(isSelected ? "buttonTabsSelected" : "buttonTabs");
        // A class, not an inline display: the style sheet also hides a panel with nothing in it.
        $("#" + fwUpdateTabs[i].panel).toggleClass("fwMethodHidden", !isSelected);
    }
}

function refreshDevices() {
    $("#RefreshButton").hide();
    $("#loading").show();
    external.RefreshDevices();
}

function NavHome() {
    toggleBox2("DeviceBackLayer", 1);
    external.NavHome();
}

function NavAbout() {
    toggleBox2("DeviceBackLayer", 0);
    external.NavAbout();
}

function SelectCulture() {
    var checked = $("form[name='myCulture'] input[type='radio']:checked");
    if (checked.length) {
        external.SelectCulture(checked.val());
    }
}

function linkTrovikTerms() {
    external.ReadEULA();
}

// The engine shows the focus ring only for focus the user moved; the moves inside an open message
// are the page's own, so the page marks keyboard use itself until the next click.
function markKeyboardUse(on) {
    document.documentElement.classList.toggle("keyboardUse", on);
}
document.addEventListener("mousedown", function () { markKeyboardUse(false); }, true);

// No reload, history, find or selection from the keyboard; moving between the controls and
// pressing the focused one stay.
function disableKeydown() {
    document.onkeydown = function (event) {
        var plain = !event.ctrlKey && !event.altKey && !event.metaKey;
        var moves = plain && (event.key === "Tab" || event.key === "Enter");
        var message = openMessage();
        if (moves) {
            markKeyboardUse(true);
        }
        return moves && message ? keepKeysInMessage(message, event) : moves;
    };
}

// Frequent characters that the two Chinese scripts write differently, simplified and
// traditional in the same order.
var simplifiedHan = /[们个来时为说国对会发经过与资体选项关语档装机动设页载软这请确认驱进闭击处权声]/g;
var traditionalHan = /[們個來時為說國對會發經過與資體選項關語檔裝機動設頁載軟這請確認驅進閉擊處權聲]/g;

function count(text, pattern) {
    return (text.match(pattern) || []).length;
}

// Which script the culture's texts are written in, so the style sheet can pick the matching
// glyph forms (a Han character differs between Japanese and Chinese, and between Chinese in
// simplified and traditional script, whose punctuation also sits elsewhere). The host never
// says.
function markPageLanguage() {
    var text = $("#MenuLayer").text() + $("#HeaderLayer").text();
    var language = "";
    if (/[\u3040-\u30ff]/.test(text)) {
        language = "ja";
    } else if (/[\uac00-\ud7af]/.test(text)) {
        language = "ko";
    } else if (/[\u4e00-\u9fff]/.test(text)) {
        language = count(text, traditionalHan) > count(text, simplifiedHan) ? "zh-Hant" : "zh-Hans";
    }
    if (document.documentElement.lang !== language) {
        document.documentElement.lang = language;
    }
}

// The program carries the licence and the notices in English only, and a frame whose document
// is not there stays blank: such a frame shows the English document instead.
function showCarriedDocuments(layer) {
    $(layer).find("iframe").each(function () {
        var frame = this;
        var wanted = frame.getAttribute("src") || "";
        var english = wanted.replace(/_[a-z]+\.html$/, "_english.html");
        if (english === wanted) {
            return;
        }
        fetch(wanted).catch(function () {
            if (frame.getAttribute("src") === wanted) {
                frame.setAttribute("src", english);
            }
        });
    });
}

// A drive name too long for the panel ends in an ellipsis; the whole name is its tooltip.
function nameCutDrives() {
    $("#DevicesLayer .text_overflow").each(function () {
        if (this.scrollWidth > this.clientWidth) {
            this.title = this.textContent.trim();
        } else {
            this.removeAttribute("title");
        }
    });
}

// Runs from the page document while it loads.
function startPage() {
    document.onselectstart = function () {
        return false;
    };
    document.ondragstart = function () {
        return false;
    };
    document.oncontextmenu = function () {
        return false;
    };
    disableKeydown();
    external.SetTitle("");
    external.Show(800, 600);
    $(function () {
        var languageWatch = new MutationObserver(markPageLanguage);
        languageWatch.observe(document.getElementById("MenuLayer"), { childList: true });
        languageWatch.observe(document.getElementById("HeaderLayer"), { childList: true });
        new MutationObserver(nameCutDrives).observe(document.getElementById("DevicesLayer"), {
            childList: true
        });
        var documentWatch = new MutationObserver(function (changes) {
            changes.forEach(function (change) {
                showCarriedDocuments(change.target);
            });
        });
        documentWatch.observe(document.getElementById("ContentsLayer"), { childList: true });
        documentWatch.observe(document.getElementById("EulaLayer"), { childList: true });
        external.RefreshDevices();
    });
}
