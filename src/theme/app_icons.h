#pragma once

#include "theme/icon_spec.h"

#include <QList>

#include <utility>

// The icon catalogue: every icon of the client, drawn in a 24-unit view box. Stroke widths:
// check 2.0; the marks and chevrons 1.8; the four illustration icons (cube, pulse, megaphone,
// stars) 1.5; all others 1.7.
class AppIcons {
public:
    AppIcons() = delete;

    static const IconSpec exclaim;
    static const IconSpec check;
    static const IconSpec plus;
    static const IconSpec minus;
    static const IconSpec close;
    static const IconSpec chevronLeft;
    static const IconSpec chevronRight;
    static const IconSpec chevronUp;
    static const IconSpec chevronDown;
    static const IconSpec arrowRight;
    static const IconSpec checkAll;
    static const IconSpec info;
    static const IconSpec help;
    static const IconSpec phone;
    static const IconSpec phones;
    static const IconSpec people;
    static const IconSpec person;
    static const IconSpec clock;
    static const IconSpec calendar;
    static const IconSpec shield;
    static const IconSpec lock;
    static const IconSpec key;
    static const IconSpec power;
    static const IconSpec restart;
    static const IconSpec refresh;
    static const IconSpec trash;
    static const IconSpec download;
    static const IconSpec upload;
    static const IconSpec install;
    static const IconSpec folder;
    static const IconSpec document;
    static const IconSpec image;
    static const IconSpec music;
    static const IconSpec settings;
    static const IconSpec sliders;
    static const IconSpec edit;
    static const IconSpec sparkle;
    static const IconSpec clipboard;
    static const IconSpec copy;
    static const IconSpec card;
    static const IconSpec wallet;
    static const IconSpec tag;
    static const IconSpec link;
    static const IconSpec send;
    static const IconSpec flag;
    static const IconSpec bell;
    static const IconSpec chat;
    static const IconSpec headset;
    static const IconSpec book;
    static const IconSpec search;
    static const IconSpec filter;
    static const IconSpec lines;
    static const IconSpec grid;
    static const IconSpec moreVertical;
    static const IconSpec popOut;
    static const IconSpec expand;   // four arrows out of the corners: open a phone
    static const IconSpec screenshot;
    static const IconSpec scan;
    static const IconSpec eye;
    static const IconSpec eyeOff;
    static const IconSpec swap;
    static const IconSpec signOut;
    static const IconSpec soundOn;
    static const IconSpec soundOff;
    static const IconSpec volumeUp;
    static const IconSpec volumeDown;
    static const IconSpec rotate;
    static const IconSpec keyboard;
    static const IconSpec wifi;
    static const IconSpec location;
    static const IconSpec chip;
    static const IconSpec gamepad;
    static const IconSpec cloud;
    static const IconSpec phoneReset;
    static const IconSpec cut;
    static const IconSpec cube;
    static const IconSpec pulse;
    static const IconSpec megaphone;
    static const IconSpec stars;

    // Every icon with its name, in catalogue order.
    static const QList<std::pair<const char*, const IconSpec*>>& all();
};
