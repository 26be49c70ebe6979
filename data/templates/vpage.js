// Velmora reader page: reports commands and words to the reader through the document title.
"use strict";

(function () {
    var kPlainTitle = "Velmora";
    var kMaxWordLength = 64;
    var resetTimer = 0;

    // The reader reacts to a change of title only, so the title goes back to the plain one
    // shortly after; the same word can then be sent again.
    function report(text) {
        document.title = text;
        window.clearTimeout(resetTimer);
        resetTimer = window.setTimeout(function () {
            document.title = kPlainTitle;
        }, 400);
    }

    // The page foot comes after the book text, so its link is the last one with this id; an
    // earlier element of the book that copies the id is not ours.
    function nextChapterLink() {
        var links = document.querySelectorAll("a[id='vnext']");
        return links.length > 0 ? links[links.length - 1] : null;
    }

    function firstWord(text) {
        var match = /[\p{L}\p{N}][\p{L}\p{M}\p{N}'\u2019-]*/u.exec(text);
        if (!match) {
            return "";
        }
        var word = match[0].replace(/['\u2019-]+$/u, "");
        return word.length <= kMaxWordLength ? word : "";
    }

    function start() {
        var link = nextChapterLink();
        if (link) {
            link.addEventListener("click", function (event) {
                event.preventDefault();
                report("Command: Continue");
            });
        }
        document.addEventListener("dblclick", function () {
            var selection = window.getSelection();
            var word = firstWord(selection ? String(selection) : "");
            if (word) {
                report("Word: " + word);
            }
        });
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();
