#include "notify/MacNotifier.h"

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

namespace korva {

MacNotifier::MacNotifier() {
    // The notification center belongs to an application bundle; asked from an executable without a
    // bundle identifier it raises an exception instead.
    if (NSBundle.mainBundle.bundleIdentifier == nil)
        return;
    usable_ = true;
    // Asks once; the system remembers the answer and shows the prompt only the first time.
    [UNUserNotificationCenter.currentNotificationCenter
        requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                      completionHandler:^(BOOL, NSError*){
                      }];
}

void MacNotifier::Notify(const QString& title, const QString& body) {
    if (!usable_)
        return;
    @autoreleasepool {
        UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
        content.title = title.toNSString();
        content.body = body.toNSString();
        content.sound = UNNotificationSound.defaultSound;
        // A fresh identifier each time: one notification per event, none replaced.
        UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:NSUUID.UUID.UUIDString
                                                                              content:content
                                                                              trigger:nil];
        // Asynchronous; the completion handler would only tell about a refusal, which is the user's.
        [UNUserNotificationCenter.currentNotificationCenter addNotificationRequest:request
                                                             withCompletionHandler:nil];
    }
}

} // namespace korva
