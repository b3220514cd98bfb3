#pragma once

#include <QColor>
#include <QString>

// Every colour of the screens, named by what it is for, in one place: X(name, 0xAARRGGBB).
// Code asks for a colour as Palette::name(); a style sheet names it as @name in a template that
// Palette::sheet fills, so no screen writes a colour value of its own.
#define TROVANTI_PALETTE(X)                                                                                     \
    /* Text */                                                                                                  \
    X(text, 0xff000000)            /* ordinary text */                                                          \
    X(titleText, 0xff010101)       /* names and titles: a file, a device, a room, the shared links */           \
    X(secondaryText, 0xff929292)   /* notes, times, expiries, comments, routes */                               \
    X(hintText, 0xffb1b1b1)        /* placeholders, counters, sizes, the tabs not chosen */                     \
    X(faintText, 0xffc6c6c6)       /* the faintest captions and separators, and the date lines */               \
    X(darkText, 0xff404040)        /* file totals, the caption over the comment, a menu item under the mouse */ \
    X(formText, 0xff3c3c3c)        /* the settings' titles and values */                                        \
    X(formLabel, 0xff5a5a5a)       /* the settings' and dialogs' labels and descriptions */                     \
    X(signInText, 0xff9a9a9a)      /* the sign-in form's editors, check box and links */                        \
    X(textOnColour, 0xffffffff)    /* text on a coloured button, strip, badge or picture */                     \
    X(error, 0xffff5d48)           /* error messages */                                                         \
    X(warning, 0xffffc000)         /* a file or a transfer that stopped short */                                \
    X(link, 0xff4d4dff)            /* a shared link that still works */                                         \
    X(expiredLink, 0xffc3c3c3)     /* a shared link past its expiry */                                          \
    X(emptyText, 0xffb2b2b2)       /* the welcome page's greeting and the empty device list */                  \
    X(homeCaption, 0xff868686)     /* "Send to Devices" on the home card */                                     \
    X(menuText, 0xffc8c8c8)        /* the device menu's items */                                                \
    X(unreadText, 0xff636363)      /* "Unread Message" in a room */                                             \
    X(shareButtonText, 0xff999999) /* the waiting window's share button */                                      \
    X(socialCaption, 0xff7a7a7a)   /* the captions under the social sharing pictures */                         \
    X(folderLinkHover, 0xff757575) /* "Open Folder" under the mouse */                                          \
    X(pauseHover, 0xff6c6c6c)      /* "Pause" under the mouse */                                                \
    /* The application's red: sending, the key, the main button of a form, the settings' strip */               \
    X(accent, 0xffff5d48)                                                                                       \
    X(accentHover, 0xffcc2e1a)                                                                                  \
    X(accentEdge, 0xffe33f2a)     /* the darker bottom border of a red button */                                \
    X(accentDisabled, 0xffffb2a7) /* a red button that cannot be pressed yet */                                 \
    X(accentDisabledEdge, 0xfff19a8e)                                                                           \
    X(sendDisabled, 0xffededed) /* "Send" while there is nothing to send */                                     \
    /* The grey buttons of forms and dialogs */                                                                 \
    X(greyButton, 0xff767676)                                                                                   \
    X(greyButtonHover, 0xff5a5a5a)                                                                              \
    X(greyButtonEdge, 0xff4d4d4d) /* the darker bottom border of a pop-up's grey button */                      \
    X(buttonDisabled, 0xffdcdcdc)                                                                               \
    X(pillButton, 0xfff3f3f3) /* the settings' round buttons (licences, logs) */                                \
    X(pillButtonFrame, 0xffe0e0e0)                                                                              \
    X(pillButtonHover, 0xffe7e7e7)                                                                              \
    /* Receiving: the key entry's button and the terms' button */                                               \
    X(receiveButton, 0xff4fbceb)                                                                                \
    X(receiveButtonHover, 0xff269acc)                                                                           \
    X(receiveButtonEdge, 0xff1f8ebe)                                                                            \
    X(keyEntry, 0xff53beec) /* the key editor's text and frame */                                               \
    X(keyEntryBackground, 0xfff2f2f2)                                                                           \
    /* The colours of a transfer's kind: its progress bars and its card's buttons */                            \
    X(sendType, 0xffff5d48) /* a direct or hybrid send */                                                       \
    X(sendTypeHover, 0xffc12e1b)                                                                                \
    X(uploadType, 0xffff8048) /* an upload send */                                                              \
    X(uploadTypeHover, 0xffc9521e)                                                                              \
    X(receiveType, 0xff4bb9ea) /* every kind of receive */                                                      \
    X(receiveTypeHover, 0xff2284af)                                                                             \
    X(progressTrack, 0xffc3c3c3)   /* the empty part of a progress bar */                                       \
    X(historyProgress, 0xff929292) /* the bar of a finished transfer, and its text once complete */             \
    /* Surfaces */                                                                                              \
    X(surface, 0xffffffff)        /* windows, dialogs, cards, lists, rows */                                    \
    X(paneBackground, 0xfff3f3f3) /* behind a room's cards, and the settings' tabs */                           \
    X(barBackground, 0xfffbfbfb)  /* a card's bottom bar, the home card */                                      \
    X(listBackground, 0xffececec) /* behind the rows of a file list */                                          \
    X(selectedRow, 0xfff0f0f0)    /* the chosen device */                                                       \
    X(noteBox, 0xfff0f0f0)        /* the box listing what deleting the account removes */                       \
    X(leftPane, 0xff353f54)       /* behind the device list */                                                  \
    X(menuHover, 0xffdcdcdc)      /* a menu item under the mouse */                                             \
    X(glassHover, 0x80ffffff)     /* a button over a picture, under the mouse */                                \
    X(loadingVeil, 0xc8ffffff)    /* over a window that is busy */                                              \
    X(shade, 0x7d000000)          /* over a room while files are dragged onto it, over a picture */             \
    X(shadeHover, 0x4c000000)     /* over a picture under the mouse */                                          \
    X(dim, 0x99000000)            /* over the main window behind a pop-up */                                    \
    X(cropBackground, 0xff000000) /* behind the picture being cut */                                            \
    X(cropShade, 0xb2000000)      /* over the part of the picture cut away */                                   \
    X(cropFrame, 0xc8ffffff)      /* the frame of the part kept */                                              \
    X(toastFrame, 0xff000000)     /* around a toast */                                                          \
    X(qrDark, 0xff000000)         /* the dark modules of a QR code */                                           \
    X(qrLight, 0xffffffff)        /* the light modules of a QR code */                                          \
    /* Lines and frames */                                                                                      \
    X(divider, 0xffe7e7e7)     /* the lines between parts of a window */                                        \
    X(cardFrame, 0xffdedede)   /* a card's frame and the lines inside it */                                     \
    X(editorFrame, 0xffc2c2c2) /* an editor's frame */                                                          \
    X(rowDivider, 0xffefefef)  /* between device rows */                                                        \
    X(menuFrame, 0xffdcdcdc)                                                                                    \
    X(menuDivider, 0xffe9e9e9) /* across the user menu */                                                       \
    X(welcomeRule, 0xffd9d9d9) /* above the other platforms on the welcome page */                              \
    X(dateRule, 0xffc6c6c6)    /* beside a date or "Unread Message" in a room */                                \
    X(scrollHandle, 0xffd1d1d1)                                                                                 \
    X(dropFrame, 0xffbbbbbb) /* around a room while files are dragged onto it */

namespace Palette {

#define TROVANTI_PALETTE_ACCESSOR(name, argb) \
    inline QColor name() { return QColor::fromRgba(argb); }
TROVANTI_PALETTE(TROVANTI_PALETTE_ACCESSOR)
#undef TROVANTI_PALETTE_ACCESSOR

// A colour as a style sheet writes it: "#rrggbb", or "rgba(r, g, b, a)" when it is see-through.
QString css(const QColor& colour);

// The style sheet TEMPLATE with every @name replaced by that colour of the palette; an unknown
// name is left as it is, with a warning.
QString sheet(const char* templ);
QString sheet(const QString& templ);

}  // namespace Palette
