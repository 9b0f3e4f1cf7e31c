import QtQuick
import QtWebEngine
import Tunora.Playback

// YouTube's embedded player in a web view that may do little: a private profile, no plugins,
// windows, files, clipboard or devices, and only the embed page's frames (VideoWebPolicy).
Item {
    id: player
    objectName: "youTubeWebPlayer"

    property string videoID: ""
    // The id whose page the view holds: a new page only for a new id.
    property string loadedVideoID: ""
    // The view loads the page itself; the next main-frame navigation is that page, and no other.
    property bool pageRequested: false
    readonly property alias webView: web

    signal failed()
    // The video's page finished loading, the embedded player's frame with it.
    signal pageLoaded()
    // The player in the page started playing (the page's script retitles it for each start).
    signal started()

    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    }

    WebEngineView {
        id: web
        objectName: "youTubeWebView"
        anchors.fill: parent
        profile: privateProfile
        backgroundColor: "black"
        activeFocusOnTab: true

        settings.pluginsEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.javascriptCanPaste: false
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        settings.allowRunningInsecureContent: false
        settings.screenCaptureEnabled: false
        settings.allowWindowActivationFromJavaScript: false

        onNavigationRequested: (request) => {
            const allowed = VideoWebPolicy.allowsNavigation(request.url, request.isMainFrame, player.pageRequested);
            if (request.isMainFrame)
                player.pageRequested = false;
            if (allowed)
                request.accept();
            else
                request.reject();
        }
        onNewWindowRequested: (request) => {
            // Not opened in a view: the watch page goes to the browser, anything else nowhere.
            if (VideoWebPolicy.newWindow(request.requestedUrl, player.videoID) === VideoWebPolicy.OpenInBrowser)
                VideoWebPolicy.openInBrowser(VideoWebPolicy.watchUrl(player.videoID));
        }
        onFeaturePermissionRequested: (securityOrigin, feature) => {
            web.grantFeaturePermission(securityOrigin, feature, false);
        }
        onCertificateError: (error) => {
            error.rejectCertificate();
            player.failed();
        }
        onLoadingChanged: (loadingInfo) => {
            if (player.loadedVideoID.length === 0)
                return;
            if (loadingInfo.status === WebEngineView.LoadFailedStatus)
                player.failed();
            else if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                player.pageLoaded();
        }
        onRenderProcessTerminated: player.failed()
        onTitleChanged: {
            if (title.startsWith("playing "))
                player.started();
        }
    }

    function show() {
        if (videoID === loadedVideoID)
            return;
        loadedVideoID = videoID;
        const page = VideoWebPolicy.embedPage(videoID);
        if (page.length === 0) {
            player.failed();
            return;
        }
        pageRequested = true;
        web.loadHtml(page, VideoWebPolicy.pageBaseUrl());
    }

    onVideoIDChanged: show()
    Component.onCompleted: show()
    Component.onDestruction: {
        web.stop();
        pageRequested = true;
        web.loadHtml("");
    }
}
