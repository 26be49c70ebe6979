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

    // The link is made here rather than written in the page, so that no element of the book
    // text, whatever it copies of the page, can give the command: only this one object can.
    function addNextChapterLink() {
        var ends = document.querySelectorAll("[id='par0']");
        var end = ends.length > 0 ? ends[ends.length - 1] : document.body;
        var line = document.createElement("p");
        var link = document.createElement("a");
        line.className = "vnext";
        link.id = "vnext";
        link.href = "#par0";
        // The words come translated in the page head, where the book text cannot reach.
        var words = document.head.querySelector("meta[name='velmora-next-chapter']");
        var text = words && words.content ? words.content : "Next chapter";
        var hint = words && words.dataset.hint ? words.dataset.hint : "Go on to the next chapter";
        link.title = hint;
        link.textContent = text + " \u203A";
        link.addEventListener("click", function (event) {
            event.preventDefault();
            report("Command: Continue");
        });
        line.appendChild(link);
        end.appendChild(line);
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
        addNextChapterLink();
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
