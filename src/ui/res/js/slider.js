// The drive panel after each rewrite of its rows: the selected drive slides into view (the
// list holds up to 26 drives and scrolls), and a name cut off by its ellipsis gets the whole
// name as its tooltip.

function slideSelectedDriveIntoView(list) {
    var selected = list.querySelector(".driveSelected");
    if (selected) {
        selected.scrollIntoView({ block: "nearest" });
    }
}

function titleCutDriveNames(list) {
    var names = list.querySelectorAll(".text_overflow");
    for (var i = 0; i < names.length; i++) {
        var name = names[i];
        if (name.scrollWidth > name.clientWidth) {
            name.title = $.trim(name.textContent);
        }
    }
}

$(function () {
    var list = document.getElementById("DevicesLayer");
    new MutationObserver(function () {
        slideSelectedDriveIntoView(list);
        titleCutDriveNames(list);
    }).observe(list, { childList: true });
});
